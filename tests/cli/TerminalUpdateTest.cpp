// SPDX-License-Identifier: GPL-3.0-or-later
// Whole updates through q5v-update on an emulated device: what it prints as it goes and at
// the end, its exit status, what Ctrl-C, SIGTERM and a closed terminal do before and during
// the update, and what a stop says it leaves.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"

#include <regex>

namespace
{
constexpr int imageSize = 327680;
const std::string completedText = "The device acknowledged every packet and the end of the update.";
const std::string firstWarning = "q5v-update: the device is in update mode, and quitting now leaves it so";
const std::string hangupWarning = "q5v-update: the terminal has gone away (SIGHUP); the device is in update mode";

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

// Signals at chosen packets, with the clock set to a time at each.
using Signal = ScriptedInterrupts::Signal;

struct InterruptCase
{
    const char* why;
    std::vector<ScriptedInterrupts::Press> presses;
    int status;
    int warnings;          // of a Ctrl-C
    int hangupWarnings;
};

const InterruptCase interruptCases[] = {
    { "once during the update: a warning, and the update goes on", { { 5, 1000.0 } }, exitCompleted, 1, 0 },
    { "twice within 5 s: stopped", { { 5, 1000.0 }, { 8, 5900.0 } }, exitInterrupted, 1, 0 },
    { "twice 6 s apart: the first is forgotten, two warnings", { { 5, 1000.0 }, { 8, 7000.0 } }, exitCompleted, 2, 0 },
    { "three presses, the last two within 5 s", { { 5, 1000.0 }, { 8, 7000.0 }, { 10, 9000.0 } }, exitInterrupted, 2, 0 },
    // A closed terminal: bash sends its job a SIGHUP and the kernel often another.
    { "two hangups 50 ms apart: one warning, the update goes on",
      { { 5, 1000.0, Signal::Hangup }, { 5, 1050.0, Signal::Hangup } }, exitCompleted, 0, 1 },
    { "hangups all through the update: still one warning",
      { { 5, 1000.0, Signal::Hangup }, { 20, 2000.0, Signal::Hangup }, { 60, 9000.0, Signal::Hangup } }, exitCompleted, 0, 1 },
    { "a hangup, then a Ctrl-C within 5 s: the Ctrl-C is a first one",
      { { 5, 1000.0, Signal::Hangup }, { 8, 2000.0 } }, exitCompleted, 1, 1 },
    { "a Ctrl-C, then a hangup within 5 s: it confirms nothing",
      { { 5, 1000.0 }, { 8, 2000.0, Signal::Hangup } }, exitCompleted, 1, 1 },
    { "a Ctrl-C, a hangup, a Ctrl-C, all within 5 s: stopped",
      { { 5, 1000.0 }, { 6, 1500.0, Signal::Hangup }, { 8, 2000.0 } }, exitInterrupted, 1, 1 },
};

class InterruptDuringUpdate : public testing::TestWithParam<InterruptCase> {};

TEST_P (InterruptDuringUpdate, OnlyASecondRequestWithin5sStops)
{
    const auto& example = GetParam();
    CliFixture fixture;
    auto& device = fixture.addDevice();
    fixture.interrupts.watch (device.device(), example.presses);

    const auto run = fixture.run ({ "--port", "Q5v" });

    EXPECT_EQ (run.status, example.status) << example.why;
    EXPECT_EQ (linesStartingWith (run.errLines(), firstWarning), example.warnings) << run.err;
    EXPECT_EQ (linesStartingWith (run.errLines(), hangupWarning), example.hangupWarnings) << run.err;

    if (example.status == exitCompleted)
    {
        EXPECT_EQ (run.outLines().back(), completedText);
        EXPECT_TRUE (device.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
        EXPECT_EQ (linesStartingWith (run.errLines(), "q5v-update: stopped"), 0);
    }
    else
    {
        EXPECT_EQ (run.out.find ("Version update completed!"), std::string::npos);
        EXPECT_FALSE (device.device().processedReceived());
        // Nothing after the packet that was on its way when the second press came.
        EXPECT_LE (device.device().packetsAccepted(), example.presses.back().afterPackets + 1);

        // The last line counts what the updater saw acknowledged: no more than the device
        // accepted, and at most the answer in flight fewer than the press waited for.
        ASSERT_FALSE (run.errLines().empty());
        const std::regex stopLine ("q5v-update: stopped during the update with ([0-9]+) of 80 packets \\(([0-9]+) of "
                                   "327680 bytes\\) acknowledged: the device is left in update mode with part of its "
                                   "firmware written\\. Do not switch it off; run the update again\\.");
        // Kept: the match's parts point into it.
        const auto lastLine = run.errLines().back();
        std::smatch counts;
        ASSERT_TRUE (std::regex_match (lastLine, counts, stopLine)) << run.err;
        const int packets = std::stoi (counts[1]);
        EXPECT_GE (packets, example.presses.back().afterPackets - 1);
        EXPECT_LE (packets, device.device().packetsAccepted());
        EXPECT_EQ (std::stoi (counts[2]), packets * 4096);
    }
}

// Makes one test of each row, so a new case needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P (Cases, InterruptDuringUpdate, testing::ValuesIn (interruptCases));

// What a stop says it leaves, by the step it came in. Each device holds back the answer of
// the step the stop comes in, so that the stop is sure to find the update there.
struct StopCase
{
    const char* why;
    FaultScript device;
    std::vector<ScriptedInterrupts::Press> presses;
    std::string lastLine;
    bool processedSent;
};

const std::string notInUpdateMode = "q5v-update: stopped; the device was not switched to update mode, and nothing more is sent.";

const StopCase stopCases[] = {
    { "a Ctrl-C while the identity is awaited", silentDevice(), { { -1, 0.0 } }, notInUpdateMode, false },
    { "a hangup while the identity is awaited", silentDevice(), { { -1, 0.0, Signal::Hangup } }, notInUpdateMode, false },
    { "twice while update mode is awaited", answering (DeviceStep::VersionUp, {}),
      { { 0, 1000.0, Signal::StopRequest, DeviceStep::VersionUp }, { 0, 2000.0, Signal::StopRequest, DeviceStep::VersionUp } },
      "q5v-update: stopped after the request to enter update mode: no part of the image was sent, but the device may be "
      "in update mode and may have erased its firmware. Do not switch it off; run the update again.", false },
    { "twice while the end is awaited", answering (DeviceStep::Processed, {}),
      { { 0, 1000.0, Signal::StopRequest, DeviceStep::Processed }, { 0, 2000.0, Signal::StopRequest, DeviceStep::Processed } },
      "q5v-update: stopped after the last packet: all 80 packets (327680 bytes) were acknowledged, but the device had "
      "not confirmed the end of the update. Do not switch it off; run the update again.", true },
};

class StopByStage : public testing::TestWithParam<StopCase> {};

TEST_P (StopByStage, SaysWhatTheDeviceIsLeftWith)
{
    const auto& example = GetParam();
    CliFixture fixture;
    auto& device = fixture.addDevice (example.device);
    fixture.interrupts.watch (device.device(), example.presses);

    const auto run = fixture.run ({ "--port", "Q5v" });

    EXPECT_EQ (run.status, exitInterrupted) << example.why;
    ASSERT_FALSE (run.errLines().empty()) << example.why;
    EXPECT_EQ (run.errLines().back(), example.lastLine) << example.why;
    EXPECT_EQ (linesStartingWith (run.errLines(), "q5v-update: stopped"), 1) << run.err;
    // A stop shows no box text, as the window shows no box.
    EXPECT_EQ (run.out.find ("Time out error"), std::string::npos) << example.why;
    EXPECT_EQ (run.out.find ("Version update completed!"), std::string::npos) << example.why;
    EXPECT_EQ (device.device().processedReceived(), example.processedSent) << example.why;
}

INSTANTIATE_TEST_SUITE_P (Cases, StopByStage, testing::ValuesIn (stopCases));

TEST (TerminalUpdate, ACtrlCBeforeUpdateModeStopsAtOnce)
{
    CliFixture fixture;
    // Silent, so that without the stop the update would end in "Time out error. 1-(-1)".
    auto& device = fixture.addDevice (silentDevice());
    fixture.interrupts.watch (device.device(), { { -1, 0.0 } });

    const auto run = fixture.run ({ "--port", "Q5v" });

    EXPECT_EQ (run.status, exitInterrupted);
    EXPECT_EQ (run.errLines().back(), notInUpdateMode);
    EXPECT_EQ (run.out.find ("Time out error"), std::string::npos);
    ASSERT_EQ (device.device().seen().size(), 1u);
    EXPECT_EQ (device.device().requestsReceived (DeviceStep::Identify), 1);
}

// An answer with a code the updater neither takes as acceptance nor as refusal ends, as no
// answer does, in the time-out with status -1; the terminal says that an answer came, and
// which, and only then.
struct UnactedCase
{
    const char* why;
    FaultScript device;
    int status;
    std::string boxText;
    std::string advice;
    std::string traceOfTheStep;   // in the --verbose line of the failed step
};

const UnactedCase unactedCases[] = {
    { "the end answered with 02", answering (DeviceStep::Processed, { code (0x02) }), 14, "Time out error. 4-(-1)",
      "Every packet was acknowledged, but to the final request the device answered with code 02, which this updater "
      "does not act on: run the update again.",
      "an answer with code 02, which this updater does not act on, status -1 after " },
    { "a packet answered with 0B", answering (DeviceStep::Packet, { code (0x0B) }, 3), 13, "Time out error. 3-(-1)",
      "To a data packet the device answered with code 0B, which this updater does not act on, so the device is in "
      "update mode with only part of the image written: do not switch it off, and run the update again from the start.",
      "an answer with code 0B, which this updater does not act on, status -1 after " },
    { "update mode answered with 05", answering (DeviceStep::VersionUp, { code (0x05) }), 12, "Time out error. 2-(-1)",
      "To the request to enter update mode the device answered with code 05, which this updater does not act on; no "
      "part of the image was sent, but it may have erased its firmware: leave the device on and run the update again.",
      "an answer with code 05, which this updater does not act on, status -1 after " },
    // No answer at all is still said to be none.
    { "the end not answered", answering (DeviceStep::Processed, {}), 14, "Time out error. 4-(-1)",
      "Every packet was acknowledged, but the device did not answer the final request: run the update again.",
      "no answer, status -1 after " },
};

class UnactedAnswer : public testing::TestWithParam<UnactedCase> {};

TEST_P (UnactedAnswer, IsNamedWithItsCode)
{
    const auto& example = GetParam();
    CliFixture fixture;
    fixture.addDevice (example.device);

    const auto run = fixture.run ({ "--port", "Q5v", "--verbose" });

    EXPECT_EQ (run.status, example.status) << example.why;
    const auto lines = run.outLines();
    ASSERT_GE (lines.size(), 3u) << run.out;
    EXPECT_EQ (lines[lines.size() - 2], example.boxText) << example.why;
    EXPECT_EQ (lines.back(), example.advice) << example.why;
    // The last trace line is the failed step's.
    EXPECT_NE (lines[lines.size() - 3].find (example.traceOfTheStep), std::string::npos) << lines[lines.size() - 3];
}

INSTANTIATE_TEST_SUITE_P (Cases, UnactedAnswer, testing::ValuesIn (unactedCases));
}
