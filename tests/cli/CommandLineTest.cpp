// SPDX-License-Identifier: GPL-3.0-or-later
// q5v-update's command line: what it refuses and how, which port a name chooses, and what
// each outcome says and returns.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"
#include "../../cli/OutcomeAdvice.h"
#include "../../cli/PortChoice.h"

#include <fstream>
#include <iterator>

namespace
{
struct RefusedLine
{
    std::vector<std::string> arguments;
    std::string problem;
};

const RefusedLine refusedLines[] = {
    { {}, "nothing to do: give --port NAME, --in NAME --out NAME, --auto, --find or --list" },
    { { "--verbose" }, "nothing to do: give --port NAME, --in NAME --out NAME, --auto, --find or --list" },
    { { "--bogus" }, "unknown option --bogus" },
    { { "--bogus=1" }, "unknown option --bogus=1" },
    { { "--port", "Q5v", "-x" }, "unknown option -x" },
    { { "Q5v" }, "unexpected argument \"Q5v\"; port names follow --in, --out or --port" },
    { { "--in" }, "--in needs a port name" },
    { { "--out=" }, "--out needs a port name" },
    { { "--port", "--verbose" }, "--port needs a port name" },
    { { "--in", "Q5v" }, "--in needs --out too (or --port NAME for both)" },
    { { "--out", "Q5v" }, "--out needs --in too (or --port NAME for both)" },
    { { "--port", "Q5v", "--in", "Q5v" }, "--port names both ports: give either --port or --in and --out" },
    { { "--port=Q5v", "--port=Other" }, "--port is given twice" },
    { { "--list", "--list" }, "--list is given twice" },
    { { "--find=yes" }, "--find takes no value" },
    { { "--list", "--find" }, "give only one of --list, --find, --auto and the port names" },
    { { "--auto", "--port", "Q5v" }, "give only one of --list, --find, --auto and the port names" },
};

class RefusedCommandLine : public testing::TestWithParam<RefusedLine> {};

TEST_P (RefusedCommandLine, SaysWhatIsWrongInOneLineAndOpensNothing)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();

    const auto run = fixture.run (GetParam().arguments);

    EXPECT_EQ (run.status, exitUsage);
    EXPECT_EQ (run.errLines(), std::vector<std::string> { "q5v-update: " + GetParam().problem + " (see --help)" });
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (fixture.counted.inputsOpened + fixture.counted.outputsOpened, 0);
    EXPECT_TRUE (device.device().seen().empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, RefusedCommandLine, testing::ValuesIn (refusedLines));

TEST (CommandLine, HelpAndVersionWinWhereverTheyStand)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();

    for (const auto& arguments : std::vector<std::vector<std::string>> { { "--help" }, { "--bogus", "-h" }, { "--port", "Q5v", "--help" } })
    {
        const auto run = fixture.run (arguments);
        EXPECT_EQ (run.status, exitCompleted);
        EXPECT_EQ (run.outLines().at (0).rfind ("Usage: q5v-update ", 0), 0u) << run.out;
        EXPECT_EQ (run.err, "");
    }

    const auto version = fixture.run ({ "--list", "--version" });
    EXPECT_EQ (version.status, exitCompleted);
    ASSERT_EQ (version.outLines().size(), 2u) << version.out;
    EXPECT_EQ (version.outLines()[0].rfind ("q5v-update ", 0), 0u);
    EXPECT_EQ (version.outLines()[1].rfind ("Built-in firmware image: 327680 bytes, CRC-32 0x", 0), 0u);
    EXPECT_NE (version.outLines()[1].find (DeviceFirmData::holdsPlaceholder ? ", the repository's placeholder, not firmware"
                                                                           : ", not the placeholder"),
               std::string::npos);

    EXPECT_EQ (fixture.counted.inputsOpened + fixture.counted.outputsOpened, 0);
    EXPECT_TRUE (device.device().seen().empty());
}

struct NameCase
{
    const char* why;
    std::vector<juce::String> names;
    juce::String wanted;
    int index;               // -1: none chosen
    juce::String problem;
};

const NameCase nameCases[] = {
    { "an exact name wins over a longer one holding it", { "Q5v Emulator", "Q5v", "USB MIDI 1" }, "Q5v", 1, {} },
    { "exact also in case", { "usb midi", "USB MIDI" }, "USB MIDI", 1, {} },
    { "a unique part, in any case", { "Q5v Emulator", "USB MIDI 1" }, "emul", 0, {} },
    { "a part held by two",
      { "Q5v Emulator", "USB MIDI 1", "usb midi 2" }, "usb", -1,
      "\"usb\" matches 2 input ports (\"USB MIDI 1\", \"usb midi 2\"); give more of the name; "
      "the input ports are: \"Q5v Emulator\", \"USB MIDI 1\", \"usb midi 2\"" },
    { "one exact name held twice",
      { "Dup", "Dup" }, "Dup", -1,
      "\"Dup\" matches 2 input ports (\"Dup\", \"Dup\"); give more of the name; the input ports are: \"Dup\", \"Dup\"" },
    { "no port holds it",
      { "Q5v Emulator", "USB MIDI 1" }, "thru", -1,
      "no input port matches \"thru\"; the input ports are: \"Q5v Emulator\", \"USB MIDI 1\"" },
    { "no ports at all", {}, "Q5v", -1, "no input port matches \"Q5v\"; there are no input ports" },
};

class PortName : public testing::TestWithParam<NameCase> {};

TEST_P (PortName, ChoosesOnlyAPortItNamesAlone)
{
    const auto& example = GetParam();
    juce::StringArray names;

    for (const auto& name : example.names)
        names.add (name);

    const auto choice = ChoosePort (names, example.wanted, "input");

    EXPECT_EQ (choice.index, example.index) << example.why;
    EXPECT_EQ (choice.problem, example.problem) << example.why;
}

INSTANTIATE_TEST_SUITE_P (Cases, PortName, testing::ValuesIn (nameCases));

TEST (CommandLine, APortNameThatMatchesNoneIsRefusedWithThePortsThereAre)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();
    fixture.addSilent ("Thru");

    const auto run = fixture.run ({ "--in", "Q5v", "--out", "nowhere" });

    EXPECT_EQ (run.status, exitUsage);
    EXPECT_EQ (run.errLines(), std::vector<std::string> {
                                   "q5v-update: no output port matches \"nowhere\"; the output ports are: \"Q5v Emulator\", \"Thru\"" });
    EXPECT_EQ (fixture.counted.inputsOpened + fixture.counted.outputsOpened, 0);
    EXPECT_TRUE (device.device().seen().empty());
}

struct OutcomeCase
{
    UpdateOutcome outcome;
    int status;
    const char* message;
};

const OutcomeCase outcomeCases[] = {
    { { UpdateOutcome::Kind::Completed }, 0, "Version update completed!" },
    { { UpdateOutcome::Kind::TimedOut, 1, ReplyPending }, 11, "Time out error. 1-(-1)" },
    { { UpdateOutcome::Kind::TimedOut, 1, ReplyWrongManufacturer }, 11, "Time out error. 1-(99)" },
    { { UpdateOutcome::Kind::TimedOut, 1, ReplyWrongModel }, 11, "Time out error. 1-(100)" },
    { { UpdateOutcome::Kind::TimedOut, 2, ReplyErrorFF }, 12, "Time out error. 2-(1)" },
    { { UpdateOutcome::Kind::TimedOut, 2, ReplyPending }, 12, "Time out error. 2-(-1)" },
    { { UpdateOutcome::Kind::TimedOut, 3, ReplyPending }, 13, "Time out error. 3-(-1)" },
    { { UpdateOutcome::Kind::TimedOut, 3, ReplyErrorFF }, 13, "Time out error. 3-(1)" },
    { { UpdateOutcome::Kind::TimedOut, 4, ReplyError0B }, 14, "Time out error. 4-(2)" },
    { { UpdateOutcome::Kind::TimedOut, 4, ReplyPending }, 14, "Time out error. 4-(-1)" },
    // An answer came, with a code the updater does not act on: the same box, another sentence.
    { { UpdateOutcome::Kind::TimedOut, 2, ReplyPending, true, 0, 0x05 }, 12, "Time out error. 2-(-1)" },
    { { UpdateOutcome::Kind::TimedOut, 3, ReplyPending, true, 12288, 0x0B }, 13, "Time out error. 3-(-1)" },
    { { UpdateOutcome::Kind::TimedOut, 4, ReplyPending, true, 327680, 0x02 }, 14, "Time out error. 4-(-1)" },
    { { UpdateOutcome::Kind::PlaceholderRefused, 1, ReplyNotEmulator }, 15, "This updater holds a placeholder image" },
    { { UpdateOutcome::Kind::Stopped }, 130, "" },
};

std::string readme()
{
    std::ifstream file (Q5V_README_PATH);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// The README's table of messages gives each sentence as the program prints it, so that a
// user who reads one finds the other.
TEST (CommandLine, EachOutcomeHasItsStatusAndASentenceTheReadmeGives)
{
    const auto text = readme();
    ASSERT_FALSE (text.empty()) << "cannot read " << Q5V_README_PATH;

    for (const auto& example : outcomeCases)
    {
        SCOPED_TRACE (example.message);
        EXPECT_EQ (ExitStatusFor (example.outcome), example.status);
        EXPECT_TRUE (example.outcome.message().startsWith (example.message));

        const auto advice = AdviceFor (example.outcome);
        EXPECT_EQ (advice.isEmpty(), example.outcome.kind == UpdateOutcome::Kind::Stopped);

        if (advice.isNotEmpty())
        {
            EXPECT_NE (text.find ("| " + advice.toStdString() + " |"), std::string::npos) << advice;
        }
    }

    EXPECT_NE (text.find ("| " + AdviceForCannotOpen().toStdString() + " |"), std::string::npos);
}
}
