// SPDX-License-Identifier: GPL-3.0-or-later
// The q5v-emulator tool's command line, read in-process: what --help lists, which options
// it takes, and how it refuses bad ones (status 3 and one line saying why). The fault
// options' own grammar is FaultScriptParserTest's; tests/emulator/options-test.sh runs the
// built tool for what needs it.
#include "ToolOptions.h"
#include "../support/PrintedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
juce::ArgumentList argumentsOf (std::vector<std::string> words)
{
    words.insert (words.begin(), "q5v-emulator");
    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    return ArgumentsOf (static_cast<int> (argv.size()), argv.data());
}

struct Parsed
{
    int status = -1;
    ToolOptions options;
    PrintedText printed;
};

// As the tool's main reads them: a refusal comes out of ConsoleApplication::fail.
Parsed parse (const std::vector<std::string>& words)
{
    Parsed parsed;
    const auto arguments = argumentsOf (words);
    parsed.printed = printedBy ([&]
    {
        parsed.status = juce::ConsoleApplication::invokeCatchingFailures ([&]
        {
            parsed.options = ParseToolOptions (arguments);
            return 0;
        });
    });
    return parsed;
}

std::string wordsOf (const std::vector<std::string>& words)
{
    std::string joined;

    for (const auto& word : words)
        joined += (joined.empty() ? "" : " ") + word;

    return joined;
}

struct OptionCase
{
    std::string option, value;                           // value "" for a flag
    std::function<bool (const ToolOptions&)> taken;     // true once the options hold the value
};

// Every option the tool has, with a value it must take.
const std::vector<OptionCase>& everyOption()
{
    static const std::vector<OptionCase> cases {
        { "--expect", "an image.bin", [] (const ToolOptions& o) { return o.expectPath == "an image.bin"; } },
        { "--name", "Test Port", [] (const ToolOptions& o) { return o.portName == "Test Port"; } },
        { "--rawmidi", "/dev/snd/midiC1D0", [] (const ToolOptions& o) { return o.rawMidiPath == "/dev/snd/midiC1D0"; } },
        { "--timeout", "30", [] (const ToolOptions& o) { return o.timeoutSeconds == 30.0; } },
        { "--keep-running", "", [] (const ToolOptions& o) { return o.keepRunning; } },
        { "--full-speed", "", [] (const ToolOptions& o) { return o.fullSpeedReader; } },
        { "--revision", "EMU1", [] (const ToolOptions& o) { return o.script.softwareRevision == SoftwareRevision { 'E', 'M', 'U', '1' }; } },
        { "--device-id", "1a", [] (const ToolOptions& o) { return o.script.deviceId == 0x1A; } },
        { "--silent", "", [] (const ToolOptions& o) { return o.script.silent; } },
        { "--fault", "versionup=0B@20*2+notes:5", [] (const ToolOptions& o)
          {
              return o.script.faults.size() == 1 && o.script.faults[0].step == DeviceStep::VersionUp
                  && o.script.faults[0].answers.size() == 2 && o.script.faults[0].answers[1].code == 0x0B
                  && o.script.faults[0].answers[1].delayMs == 20.0 && o.script.faults[0].answers[1].notesBefore == 5;
          } },
        { "--noise", "notes,clock,burst=3", [] (const ToolOptions& o)
          { return o.script.noise.notes && o.script.noise.clock && ! o.script.noise.echo && o.script.noise.burst == 3; } },
        { "--din", "", [] (const ToolOptions& o) { return o.script.dinPacing; } },
        { "--flash-write-ms", "2.5", [] (const ToolOptions& o) { return o.script.flashWriteMs == 2.5; } },
        { "--reply-delay-ms", "4", [] (const ToolOptions& o) { return o.script.replyDelayMs == 4.0; } },
    };
    return cases;
}
}

TEST (EmulatorCommandLine, EveryOptionIsTakenAloneAndAllTogether)
{
    for (const auto& c : everyOption())
    {
        std::vector<std::vector<std::string>> spellings { { c.option } };

        if (! c.value.empty())
            spellings = { { c.option, c.value }, { c.option + "=" + c.value } };

        for (const auto& words : spellings)
        {
            SCOPED_TRACE (wordsOf (words));
            const auto parsed = parse (words);
            ASSERT_EQ (parsed.status, 0) << parsed.printed.err;
            EXPECT_EQ (parsed.printed.out + parsed.printed.err, "");
            EXPECT_TRUE (c.taken (parsed.options));
        }
    }

    std::vector<std::string> all;

    for (const auto& c : everyOption())
    {
        all.push_back (c.option);

        if (! c.value.empty())
            all.push_back (c.value);
    }

    const auto parsed = parse (all);
    ASSERT_EQ (parsed.status, 0) << parsed.printed.err;

    for (const auto& c : everyOption())
        EXPECT_TRUE (c.taken (parsed.options)) << c.option << " among all the others";
}

TEST (EmulatorCommandLine, UsageListsEveryOptionAndEveryExitStatus)
{
    std::set<std::string> listed, known { "--help" };
    std::istringstream usage (toolUsage);
    const std::regex optionLine (R"(^  (--[a-z-]+).*)");

    for (std::string line; std::getline (usage, line);)
        if (std::smatch match; std::regex_match (line, match, optionLine))
            listed.insert (match[1]);

    for (const auto& c : everyOption())
        known.insert (c.option);

    EXPECT_EQ (listed, known) << "--help lists other options than the tool has";

    for (int status = exitMatched; status <= exitTimeOut; ++status)
        EXPECT_TRUE (std::regex_search (toolUsage, std::regex ("(^|[\\s,])" + std::to_string (status) + " ")))
            << "--help does not explain exit status " << status;
}

TEST (EmulatorCommandLine, HelpWhereverItStands)
{
    const struct { std::vector<std::string> words; bool asks; } cases[] = {
        { { "--help" }, true },
        { { "-h" }, true },
        { { "--name", "X", "--help" }, true },
        { { "--bogus", "--help" }, true },
        { { "--timeout", "-1" }, false },   // a short option holding a 1, which JUCE would take for -h
        { { "--name", "help" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AsksForHelp (argumentsOf (c.words)), c.asks) << wordsOf (c.words);
}

TEST (EmulatorCommandLine, BadCommandLinesEndWithStatus3AndOneLineSayingWhy)
{
    const struct { std::vector<std::string> words; std::string problem; } cases[] = {
        { { "--bogus" }, "unknown option --bogus" },
        { { "stray" }, "unknown option stray" },
        { { "-x" }, "unknown option -x" },
        { { "--name" }, "--name needs a value" },
        { { "--expect=" }, "--expect needs a value" },
        { { "--timeout", "--din" }, "--timeout needs a value" },
        { { "--din=yes" }, "--din takes no value" },
        { { "--keep-running=1" }, "--keep-running takes no value" },
        { { "--timeout", "soon" }, "bad seconds: soon" },
        { { "--timeout", "-1" }, "bad seconds: -1" },
        { { "--fault", "versionup" }, "a fault is STEP=ANSWERS" },
        { { "--fault", "packet:80=00" }, "packet index must be 0 to 79" },
        { { "--fault", "later=00" }, "unknown step: later" },
        { { "--fault", "packet=00+notes:0" }, "notes before an answer must be 1 to 100000" },
        { { "--fault", "packet=00*0" }, "an answer repeats 1 to 1000000 times" },
        { { "--noise", "loud" }, "unknown noise: loud" },
        { { "--revision", "EMU" }, "a software revision is exactly 4 printable ASCII characters" },
        { { "--flash-write-ms", "-5" }, "bad milliseconds: -5" },
        { { "--reply-delay-ms=soon" }, "bad milliseconds: soon" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (wordsOf (c.words));
        const auto parsed = parse (c.words);
        EXPECT_EQ (parsed.status, exitUsage);
        EXPECT_EQ (parsed.printed.out, "");
        const auto& said = parsed.printed.err;
        EXPECT_EQ (said.rfind ("q5v-emulator: " + c.problem, 0), 0u) << said;
        EXPECT_TRUE (said.size() > 14 && said.compare (said.size() - 14, 14, " (see --help)\n") == 0) << said;
        EXPECT_EQ (std::count (said.begin(), said.end(), '\n'), 1) << said;
    }
}
