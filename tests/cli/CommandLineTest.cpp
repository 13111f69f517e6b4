// SPDX-License-Identifier: GPL-3.0-or-later
// q5v-update's command line: what it refuses and how, which port a name chooses, and what
// each outcome says and returns.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"
#include "../../cli/OutcomeAdvice.h"
#include "../../cli/PortChoice.h"
#include "../../cli/Usage.h"
#include "../../updater/WhereToReadMore.h"

#include <fstream>
#include <iterator>

namespace
{
std::string fileText (const char* path)
{
    std::ifstream file (path);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

struct RefusedLine
{
    std::vector<std::string> arguments;
    std::string problem;
};

const RefusedLine refusedLines[] = {
    { {}, "nothing to do: give --port NAME, --in NAME --out NAME, --auto, --all, --find or --list" },
    { { "--verbose" }, "nothing to do: give --port NAME, --in NAME --out NAME, --auto, --all, --find or --list" },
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
    { { "--list", "--find" }, "give only one of --list, --find, --auto, --all and the port names" },
    { { "--auto", "--port", "Q5v" }, "give only one of --list, --find, --auto, --all and the port names" },
    { { "-p" }, "--port needs a port name" },
    { { "-i", "-v" }, "--in needs a port name" },
    { { "-l", "-f" }, "give only one of --list, --find, --auto, --all and the port names" },
    { { "-a", "-v", "-q" }, "give only one of --verbose and --quiet" },
    { { "--json=yes", "-l" }, "--json takes no value" },
    { { "--all", "--auto" }, "give only one of --list, --find, --auto, --all and the port names" },
    { { "--all", "--port", "Q5v" }, "give only one of --list, --find, --auto, --all and the port names" },
    { { "--all", "--in", "Q5v", "--out", "Q5v" }, "give only one of --list, --find, --auto, --all and the port names" },
    { { "--all", "--all" }, "--all is given twice" },
    { { "--all=yes" }, "--all takes no value" },
    { { "--all", "-v", "-q" }, "give only one of --verbose and --quiet" },
    { { "-pQ5v" }, "unknown option -pQ5v" },
    { { "-P", "Q5v" }, "unknown option -P" },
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
        EXPECT_NE (run.out.find (InstalledReadme().toStdString()), std::string::npos) << "where to read more: " << run.out;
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

// Each short option stands for its long one, and reads the same.
TEST (CommandLine, ShortOptionsReadAsTheirLongOnes)
{
    const struct { std::vector<std::string> shortForm, longForm; } cases[] = {
        { { "-l" }, { "--list" } },
        { { "-f", "--json" }, { "--find", "--json" } },
        { { "-a", "-q" }, { "--auto", "--quiet" } },
        { { "-p", "Q5v", "-v" }, { "--port", "Q5v", "--verbose" } },
        { { "-p=Q5v" }, { "--port=Q5v" } },
        { { "-i", "In", "-o", "Out" }, { "--in", "In", "--out", "Out" } },
        { { "-V" }, { "--version" } },
        { { "-h" }, { "--help" } },
    };

    for (const auto& c : cases)
    {
        std::vector<const char*> shortArgv { "q5v-update" }, longArgv { "q5v-update" };
        for (const auto& word : c.shortForm) shortArgv.push_back (word.c_str());
        for (const auto& word : c.longForm) longArgv.push_back (word.c_str());

        const auto shortRead = ParseCommandLine (ArgumentsOf (static_cast<int> (shortArgv.size()), shortArgv.data()));
        const auto longRead = ParseCommandLine (ArgumentsOf (static_cast<int> (longArgv.size()), longArgv.data()));
        const auto& a = shortRead.options;
        const auto& b = longRead.options;

        SCOPED_TRACE (c.shortForm.front());
        ASSERT_TRUE (shortRead.ok) << shortRead.problem;
        ASSERT_TRUE (longRead.ok) << longRead.problem;
        EXPECT_EQ (a.action, b.action);
        EXPECT_EQ (a.autoChoose, b.autoChoose);
        EXPECT_EQ (a.inputName, b.inputName);
        EXPECT_EQ (a.outputName, b.outputName);
        EXPECT_EQ (a.verbose, b.verbose);
        EXPECT_EQ (a.quiet, b.quiet);
        EXPECT_EQ (a.json, b.json);
    }
}

// --help, the manual page and the README each give every status of the table, and --help
// gives them as the table says.
TEST (CommandLine, EveryExitStatusIsDocumentedWhereUsersLook)
{
    const auto help = HelpText().toStdString();
    const auto manual = fileText (Q5V_UPDATE_MANUAL_PATH);
    const auto readmeText = fileText (Q5V_README_PATH);
    const auto manualStatuses = manual.substr (manual.find (".SH EXIT STATUS"));
    const auto readmeStatuses = readmeText.substr (readmeText.find ("Exit statuses"));

    for (const auto& row : exitStatusRows)
    {
        for (int status = row.first; status <= row.last; ++status)
        {
            SCOPED_TRACE (status);
            EXPECT_EQ (ExitStatusRowFor (status).name, row.name);
            EXPECT_NE (manualStatuses.find (".B " + std::to_string (status)), std::string::npos)
                << "q5v-update(1) does not give the exit status";
            EXPECT_NE (readmeStatuses.find ("| " + std::to_string (status) + " |"), std::string::npos)
                << "the README does not give the exit status";
        }

        const std::string first = juce::String (row.meaning).upToFirstOccurrenceOf (" ", false, false).toStdString();
        EXPECT_NE (help.find ("\n  " + std::to_string (row.first)), std::string::npos) << row.name;
        EXPECT_NE (help.find (first), std::string::npos) << row.name;
    }
}

// Without a MIDI service every action that needs a port says so and ends with its status.
TEST (CommandLine, NoMidiServiceIsStatus4ForEveryActionOnPorts)
{
    for (const auto& arguments : std::vector<std::vector<std::string>> { { "--list" }, { "--find" }, { "--auto" },
                                                                        { "--port", "Q5v" } })
    {
        CliFixture fixture;
        fixture.addDevice();
        fixture.whyNoMidiService = "this computer has no MIDI service";

        const auto run = fixture.run (arguments);

        SCOPED_TRACE (arguments.front());
        EXPECT_EQ (run.status, exitNoMidiService);
        EXPECT_EQ (run.errLines(), std::vector<std::string> { "q5v-update: this computer has no MIDI service" });
        EXPECT_EQ (run.out, "");
        EXPECT_EQ (fixture.counted.inputsOpened + fixture.counted.outputsOpened, 0);
    }
}

struct ListedPort
{
    juce::String address, name;
};

struct ChoiceCase
{
    const char* why;
    std::vector<ListedPort> ports;
    juce::String wanted;
    int index;               // -1: none chosen
    juce::String problem;
};

const std::vector<ListedPort> twins { { "128:0", "Q5v Emulator" }, { "129:0", "Q5v Emulator" } };

const ChoiceCase choiceCases[] = {
    { "an exact name wins over a longer one holding it",
      { { "128:0", "Q5v Emulator" }, { "129:0", "Q5v" }, { "20:0", "USB MIDI 1" } }, "Q5v", 1, {} },
    { "exact also in case", { { "20:0", "usb midi" }, { "24:0", "USB MIDI" } }, "USB MIDI", 1, {} },
    { "a unique part, in any case", { { "128:0", "Q5v Emulator" }, { "20:0", "USB MIDI 1" } }, "emul", 0, {} },
    { "a part held by two names",
      { { "128:0", "Q5v Emulator" }, { "20:0", "USB MIDI 1" }, { "24:0", "usb midi 2" } }, "usb", -1,
      "\"usb\" matches 2 input ports (20:0 \"USB MIDI 1\", 24:0 \"usb midi 2\"); give more of the name, or the address" },
    { "a name two identical interfaces share",
      twins, "Q5v Emulator", -1,
      "\"Q5v Emulator\" matches 2 input ports named \"Q5v Emulator\", at 128:0 and 129:0; give the address of the one you mean" },
    { "part of a name three share",
      { { "128:0", "Q5v Emulator" }, { "129:0", "Q5v Emulator" }, { "130:0", "Q5v Emulator" } }, "emul", -1,
      "\"emul\" matches 3 input ports named \"Q5v Emulator\", at 128:0, 129:0 and 130:0; give the address of the one you mean" },
    { "the address of the second twin", twins, "129:0", 1, {} },
    { "a client number, of a client with one port this way", twins, "129", 1, {} },
    { "a client number, of a client with two ports this way",
      { { "20:0", "USB MIDI 1" }, { "20:1", "USB MIDI 2" } }, "20", -1,
      "client 20 has 2 input ports (20:0 \"USB MIDI 1\", 20:1 \"USB MIDI 2\"); give the port too, as 20:0" },
    { "an address no port has",
      twins, "128:1", -1,
      "no input port is at 128:1; the input ports are: 128:0 \"Q5v Emulator\", 129:0 \"Q5v Emulator\"" },
    { "a client number is not the start of a longer one", { { "20:0", "USB MIDI 1" } }, "2", -1,
      "no input port is at 2; the input ports are: 20:0 \"USB MIDI 1\"" },
    { "a number is never taken for part of a name", { { "20:0", "USB MIDI 1" } }, "1", -1,
      "no input port is at 1; the input ports are: 20:0 \"USB MIDI 1\"" },
    { "a device number, as on Windows", { { "0", "Q5v" }, { "1", "Q5v-2" } }, "1", 1, {} },
    { "a service without addresses: by name only", { { "", "Dup" }, { "", "Dup" } }, "Dup", -1,
      "\"Dup\" matches 2 input ports (\"Dup\", \"Dup\"); give more of the name, or the address" },
    { "no port holds it",
      { { "128:0", "Q5v Emulator" }, { "20:0", "USB MIDI 1" } }, "thru", -1,
      "no input port matches \"thru\"; the input ports are: 128:0 \"Q5v Emulator\", 20:0 \"USB MIDI 1\"" },
    { "no ports at all", {}, "Q5v", -1, "no input port matches \"Q5v\"; there are no input ports" },
};

class PortNameOrAddress : public testing::TestWithParam<ChoiceCase> {};

TEST_P (PortNameOrAddress, ChoosesOnlyAPortItNamesAlone)
{
    const auto& example = GetParam();
    juce::StringArray names, addresses;

    for (const auto& port : example.ports)
    {
        names.add (port.name);
        addresses.add (port.address);
    }

    const auto choice = ChoosePort (PortList (names, addresses), example.wanted, "input");

    EXPECT_EQ (choice.index, example.index) << example.why;
    EXPECT_EQ (choice.problem, example.problem) << example.why;
}

INSTANTIATE_TEST_SUITE_P (Cases, PortNameOrAddress, testing::ValuesIn (choiceCases));

TEST (CommandLine, APortNameThatMatchesNoneIsRefusedWithThePortsThereAre)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();
    fixture.addSilent ("Thru");

    const auto run = fixture.run ({ "--in", "Q5v", "--out", "nowhere" });

    EXPECT_EQ (run.status, exitUsage);
    EXPECT_EQ (run.errLines(), std::vector<std::string> {
                                   "q5v-update: no output port matches \"nowhere\"; the output ports are: 128:1 \"Q5v Emulator\", 129:1 \"Thru\"" });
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


// The README's table of messages gives each sentence as the program prints it, so that a
// user who reads one finds the other.
TEST (CommandLine, EachOutcomeHasItsStatusAndASentenceTheReadmeGives)
{
    const auto text = fileText (Q5V_README_PATH);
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
