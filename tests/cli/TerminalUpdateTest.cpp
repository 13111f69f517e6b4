// SPDX-License-Identifier: GPL-3.0-or-later
// Whole updates through q5v-update on an emulated device: what it prints as it goes and at
// the end, its exit status, and what Ctrl-C does before and during the update.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"

namespace
{
// 80 packets of 4096 bytes, the totals that the progress lines show.
constexpr int imageSize = 327680;
const std::string completedText = "The device acknowledged every packet and the end of the update.";
// Only the beginning of the warning. The tests match it as a prefix, so the rest of the line may
// change freely.
const std::string firstWarning = "q5v-update: the device is in update mode, and quitting now leaves it so";
const std::string stoppedDuringUpdate = "q5v-update: stopped during the update: the device is left in update mode";

// The search position 0 lets rfind try the start only, so text found further along does not count.
// An empty start matches any text.
bool startsWith (const std::string& text, const std::string& start) { return text.rfind (start, 0) == 0; }

int linesStartingWith (const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<int> (std::count_if (lines.begin(), lines.end(), [&] (const auto& line) { return startsWith (line, start); }));
}

TEST (TerminalUpdate, CompletesWithTheBoxTextAndAPlainLineEveryTenPackets)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();
    fixture.addSilent ("Nothing Connected");

    // Part of the name, in another case, is enough to choose "Q5v Emulator"; the silent port must
    // stay untouched.
    const auto run = fixture.run ({ "--port", "emulator" });

    EXPECT_EQ (run.status, exitCompleted) << run.out << run.err;
    EXPECT_TRUE (device.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
    EXPECT_TRUE (fixture.sentTo ("Nothing Connected").empty());

    const auto lines = run.outLines();
    // Guards the index of the last line but one below.
    ASSERT_GE (lines.size(), 3u) << run.out;
    EXPECT_EQ (lines[lines.size() - 2], "Version update completed!");
    EXPECT_EQ (lines.back(), completedText);

    // Not a terminal: a whole line every ten packets, and no carriage return anywhere.
    std::vector<std::string> progress;
    for (const auto& line : lines)
        if (startsWith (line, "packets "))
            progress.push_back (line);

    // 80 packets at one line for every ten make 8 lines, the last at the full count.
    ASSERT_EQ (progress.size(), 8u) << run.out;
    for (size_t i = 0; i < progress.size(); ++i)
    {
        // The first line (i = 0) must show 10 packets and 40960 bytes, the eighth (i = 7) 80
        // packets and 327680 bytes. What follows the byte count is not compared.
        const int packets = static_cast<int> (i + 1) * 10;
        EXPECT_TRUE (startsWith (progress[i], "packets " + std::to_string (packets) + "/80, "
                                                  + std::to_string (packets * 4096) + "/327680 bytes"))
            << progress[i];
    }

    EXPECT_EQ (run.out.find ('\r'), std::string::npos);
}

TEST (TerminalUpdate, OnATerminalRedrawsOneLiveLine)
{
    CliFixture fixture;
    fixture.addDevice();

    // The second argument makes the run behave as if its output were a terminal.
    const auto run = fixture.run ({ "--port", "Q5v Emulator" }, true);

    EXPECT_EQ (run.status, exitCompleted);
    // A redraw for every packet, each after a carriage return, and the line ended once.
    int redraws = 0;
    // Each search starts one character after the last match, so every redraw is counted once.
    for (size_t at = run.out.find ("\rpackets "); at != std::string::npos; at = run.out.find ("\rpackets ", at + 1))
        ++redraws;

    EXPECT_EQ (redraws, 80);
    EXPECT_NE (run.out.find ("\rpackets 80/80, 327680/327680 bytes"), std::string::npos);
    // A redraw follows a carriage return and so does not match as the start of a line; a match
    // would mean that a line break had come before the progress text.
    EXPECT_EQ (linesStartingWith (run.outLines(), "packets "), 0) << "a progress line began a line of its own";
    EXPECT_EQ (run.outLines().back(), completedText);
}

TEST (TerminalUpdate, ARefusedPacketEndsWithItsTimeOutAndStatus13)
{
    CliFixture fixture;
    auto& device = fixture.addDevice (answering (DeviceStep::Packet, { code (0xFF) }, 2));

    const auto run = fixture.run ({ "--in", "Q5v", "--out", "Q5v" });

    EXPECT_EQ (run.status, 13);
    const auto lines = run.outLines();
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[lines.size() - 2], "Time out error. 3-(1)");
    EXPECT_TRUE (startsWith (lines.back(), "The device refused a data packet as damaged"));
    // The run ends at the third packet request, where a whole update would have sent 80.
    EXPECT_EQ (device.device().requestsReceived (DeviceStep::Packet), 3);
    EXPECT_FALSE (device.device().processedReceived());
}

TEST (TerminalUpdate, VerboseShowsEveryExchange)
{
    CliFixture fixture;
    fixture.addDevice();

    const auto run = fixture.run ({ "--port", "Q5v", "--verbose" });

    EXPECT_EQ (run.status, exitCompleted);
    const auto lines = run.outLines();
    // One line for each exchange: the 80 packets and three others, the identity request among
    // them.
    EXPECT_EQ (linesStartingWith (lines, "["), 83);
    // Searched for inside the line, because the text within the opening bracket is not fixed here.
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const auto& line)
                              { return line.find ("] step 1: sent 6 bytes F0 7E 00 06 01 F7; answer F0 7E") != std::string::npos; }),
               1);
    // Two fragments are matched separately, leaving open the bytes between them and the time after
    // the status. All 80 packets must show the same length and status 0.
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const auto& line)
                              { return line.find ("] step 3: sent 4700 bytes F0 52 00 4B 02") != std::string::npos
                                    && line.find (", status 0 after ") != std::string::npos; }),
               80);
}

TEST (TerminalUpdate, ACannotOpenPortIsStatus3)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();
    // Only the output fails to open. The input still can, which is what gives the check for inputs
    // left open at the end its meaning.
    fixture.ports.setOutputOpenable (device.outputIndex(), false);

    const auto run = fixture.run ({ "--port", "Q5v" });

    EXPECT_EQ (run.status, exitCannotOpen);
    ASSERT_GE (run.outLines().size(), 2u);
    EXPECT_EQ (run.outLines()[run.outLines().size() - 2], "Can not open device.");
    EXPECT_TRUE (device.device().seen().empty());
    EXPECT_EQ (fixture.ports.openInputCount(), 0);
}

// Ctrl-C at chosen packets, with the clock set to a time at each press.
struct InterruptCase
{
    const char* why;
    // Each press is a number of packets and the clock's time in milliseconds. In a case that
    // stops, the stopping press must come last, since the check on accepted packets takes its
    // limit from the last one.
    std::vector<ScriptedInterrupts::Press> presses;
    int status;
    // How many times the warning is printed. The press that stops the update adds none.
    int warnings;
};

// The gap is measured from the latest warned press. 1000 to 5900 is 4900 ms, so the second press
// stops the update; 1000 to 7000 is 6000 ms, so it only warns again. In the last case the third
// press comes 8000 ms after the first but 2000 ms after the second, and therefore stops it after
// two warnings.
const InterruptCase interruptCases[] = {
    { "once during the update: a warning, and the update goes on", { { 5, 1000.0 } }, exitCompleted, 1 },
    { "twice within 5 s: stopped", { { 5, 1000.0 }, { 8, 5900.0 } }, exitInterrupted, 1 },
    { "twice 6 s apart: the first is forgotten, two warnings", { { 5, 1000.0 }, { 8, 7000.0 } }, exitCompleted, 2 },
    { "three presses, the last two within 5 s", { { 5, 1000.0 }, { 8, 7000.0 }, { 10, 9000.0 } }, exitInterrupted, 2 },
};

class InterruptDuringUpdate : public testing::TestWithParam<InterruptCase> {};

TEST_P (InterruptDuringUpdate, OnlyASecondPressWithin5sStops)
{
    const auto& example = GetParam();
    CliFixture fixture;
    auto& device = fixture.addDevice();
    // Set before the run, which returns only when the update has ended.
    fixture.interrupts.watch (device.device(), example.presses);

    const auto run = fixture.run ({ "--port", "Q5v" });

    EXPECT_EQ (run.status, example.status) << example.why;
    EXPECT_EQ (linesStartingWith (run.errLines(), firstWarning), example.warnings) << run.err;

    if (example.status == exitCompleted)
    {
        EXPECT_EQ (run.outLines().back(), completedText);
        EXPECT_TRUE (device.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
        // A run that completes after a warning must not also report that it was stopped.
        EXPECT_EQ (linesStartingWith (run.errLines(), stoppedDuringUpdate), 0);
    }
    else
    {
        EXPECT_EQ (run.out.find ("Version update completed!"), std::string::npos);
        EXPECT_EQ (linesStartingWith (run.errLines(), stoppedDuringUpdate), 1) << run.err;
        EXPECT_FALSE (device.device().processedReceived());
        // Nothing after the packet that was on its way when the second press came.
        EXPECT_LE (device.device().packetsAccepted(), example.presses.back().afterPackets + 1);
    }
}

// Makes one test of each row, so a new case needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P (Cases, InterruptDuringUpdate, testing::ValuesIn (interruptCases));

TEST (TerminalUpdate, ACtrlCBeforeUpdateModeStopsAtOnce)
{
    CliFixture fixture;
    // Silent, so that without the stop the update would end in "Time out error. 1-(-1)".
    auto& device = fixture.addDevice (silentDevice());
    // The press comes before any packet. Here a single press is enough, with no warning and no
    // second press within 5 s, because the device is not yet in update mode.
    fixture.interrupts.watch (device.device(), { { -1, 0.0 } });

    const auto run = fixture.run ({ "--port", "Q5v" });

    EXPECT_EQ (run.status, exitInterrupted);
    EXPECT_EQ (run.errLines().back(), "q5v-update: stopped; the device was not switched to update mode, and nothing more is sent.");
    EXPECT_EQ (run.out.find ("Time out error"), std::string::npos);
    // One message in all, and the next check shows that it was the identity request: the switch to
    // update mode was never sent.
    ASSERT_EQ (device.device().seen().size(), 1u);
    EXPECT_EQ (device.device().requestsReceived (DeviceStep::Identify), 1);
}
}
