// SPDX-License-Identifier: GPL-3.0-or-later
// --all: every reachable Q5v found, updated side by side on emulated devices: each device's
// own ending in its lines, the exit status of the whole, the refusal of pairs that share a
// port, and Ctrl-C for all of them at once.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"

#include <regex>

namespace
{
constexpr int imageSize = 327680;
const std::string completed = "Version update completed! The device acknowledged every packet and the end of the update.";
const std::string labels[] = { "128:0/128:1", "129:0/129:1", "130:0/130:1" };

bool startsWith (const std::string& text, const std::string& start) { return text.rfind (start, 0) == 0; }

std::vector<std::string> linesStartingWith (const std::vector<std::string>& lines, const std::string& start)
{
    std::vector<std::string> chosen;
    std::copy_if (lines.begin(), lines.end(), std::back_inserter (chosen), [&] (const auto& line) { return startsWith (line, start); });
    return chosen;
}

/** The device's last line: its ending, which comes after every device has ended. */
std::string endingLineOf (const CliRun& run, const std::string& label)
{
    const auto lines = linesStartingWith (run.outLines(), "[" + label + "] ");
    return lines.empty() ? std::string() : lines.back().substr (label.size() + 3);
}

FaultScript pacedDevice()
{
    // Slow enough that a poll every 100 ms sees the update under way.
    FaultScript script;
    script.flashWriteMs = 20.0;
    return script;
}

// Three devices, one of which may fail its own way; the others must complete regardless.
struct FleetCase
{
    const char* why;
    FaultScript second;         // the second device's script
    int status;
    std::string secondEnding;   // the start of its ending line
};

const FleetCase fleetCases[] = {
    { "all three complete", {}, exitCompleted, completed },
    { "the second refuses its third packet", answering (DeviceStep::Packet, { code (0xFF) }, 2), exitNotAllCompleted,
      "Time out error. 3-(1) The device refused a data packet as damaged" },
    { "the second leaves a packet unanswered, as with a pulled cable", answering (DeviceStep::Packet, {}, 40),
      exitNotAllCompleted, "Time out error. 3-(-1) A data packet was not acknowledged in time" },
};

class AllDevices : public testing::TestWithParam<FleetCase> {};

TEST_P (AllDevices, EachDeviceKeepsItsOwnEnding)
{
    const auto& example = GetParam();
    CliFixture fixture;
    auto& first = fixture.addDevice();
    auto& second = fixture.addDevice (example.second);
    auto& third = fixture.addDevice();

    const auto run = fixture.run ({ "--all" });

    EXPECT_EQ (run.status, example.status) << run.out << run.err;
    EXPECT_TRUE (first.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
    EXPECT_TRUE (third.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
    EXPECT_EQ (endingLineOf (run, labels[0]), completed);
    EXPECT_EQ (endingLineOf (run, labels[2]), completed);
    EXPECT_TRUE (startsWith (endingLineOf (run, labels[1]), example.secondEnding)) << endingLineOf (run, labels[1]);
    EXPECT_EQ (second.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize), example.status == exitCompleted);

    // Into a pipe: each completing device's progress every ten packets, under its label.
    for (const auto& label : { labels[0], labels[2] })
    {
        const auto progress = linesStartingWith (run.outLines(), "[" + label + "] packets ");
        ASSERT_EQ (progress.size(), 8u) << run.out;
        EXPECT_TRUE (startsWith (progress.back(), "[" + label + "] packets 80/80, 327680/327680 bytes"));
    }

    if (example.status == exitCompleted)
        EXPECT_EQ (run.outLines().back(), "every device completed: 3 of 3");
    else
        EXPECT_EQ (run.errLines().back(), "q5v-update: 2 of 3 devices completed; the lines above say how each other one ended");

    EXPECT_EQ (run.out.find ('\r'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P (Cases, AllDevices, testing::ValuesIn (fleetCases));

TEST (AllDevicesAmongOthers, PassesByAnUnreachableDeviceAndSendsItNothingMore)
{
    CliFixture fixture;
    auto& reachable = fixture.addDevice();
    auto& unreachable = fixture.addDeviceWithId (0x10);

    const auto run = fixture.run ({ "--all" });

    EXPECT_EQ (run.status, exitCompleted) << run.err;
    EXPECT_TRUE (reachable.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
    EXPECT_EQ (CliFixture::seenBy (unreachable), std::vector<std::vector<unsigned char>> { CliFixture::identityRequest });
    EXPECT_EQ (linesStartingWith (run.errLines(), "q5v-update: passing by the Q5v on input 129:0").size(), 1u) << run.err;
    EXPECT_EQ (run.outLines().back(), "every device completed: 1 of 1");
}

TEST (AllDevicesAmongOthers, NoReachableDeviceIsStatus5)
{
    CliFixture fixture;
    auto& unreachable = fixture.addDeviceWithId (0x10);
    fixture.addSilent ("Nothing Connected");

    const auto run = fixture.run ({ "--all" });

    EXPECT_EQ (run.status, exitNoDevice);
    EXPECT_EQ (run.errLines().back(), "q5v-update: no Q5v answered that the update can reach; see the unreachable ones above");
    EXPECT_EQ (CliFixture::seenBy (unreachable).size(), 1u);
}

TEST (AllDevicesAmongOthers, PairsThatShareAPortAreRefusedWithNothingMoreSent)
{
    CliFixture fixture;
    auto& alone = fixture.addDevice();
    fixture.addMergeBox ("Merge");

    const auto run = fixture.run ({ "--all" });

    EXPECT_EQ (run.status, exitNoDevice);
    EXPECT_EQ (run.errLines().back(),
               "q5v-update: the Q5v on input 129:0 \"Merge\" output 129:1 \"Merge A\" and the one on input 129:0 \"Merge\" "
               "output 129:2 \"Merge B\" share input 129:0 \"Merge\" (a merge box or a thru between them?): side by side "
               "each update would take the other's answers, so --all updates none; update each alone with --in and --out");

    // Only --find's requests, even to the device that shares nothing.
    for (const auto* output : { "Merge A", "Merge B" })
        EXPECT_EQ (fixture.sentTo (output), std::vector<std::vector<unsigned char>> { CliFixture::identityRequest }) << output;

    EXPECT_EQ (CliFixture::seenBy (alone), std::vector<std::vector<unsigned char>> { CliFixture::identityRequest });
}

TEST (AllDevicesAmongOthers, OnATerminalOneLiveLinePerDevice)
{
    CliFixture fixture;
    fixture.addDevice (pacedDevice());
    fixture.addDevice (pacedDevice());

    const auto run = fixture.run ({ "--all" }, true);

    EXPECT_EQ (run.status, exitCompleted);
    // Redrawn in place: back up one line to the first device's, then each cleared to its end.
    EXPECT_NE (run.out.find ("\x1b[1A\r128:0/128:1 \"Q5v Emulator\": packets "), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("\r129:0/129:1 \"Q5v Emulator\": Version update completed!\x1b[K"), std::string::npos);
    EXPECT_TRUE (linesStartingWith (run.outLines(), "[128:0/128:1] packets").empty()) << "a progress line of a pipe";
    EXPECT_EQ (run.outLines().back(), "every device completed: 2 of 2");
}

// Ctrl-C while every device is in update mode, once or twice, with the clock set at each press.
struct FleetInterruptCase
{
    const char* why;
    std::vector<ScriptedInterrupts::Press> presses;
    int status;
};

const FleetInterruptCase fleetInterruptCases[] = {
    { "once: a warning, and every update goes on", { { 5, 1000.0 } }, exitCompleted },
    { "twice within 5 s: all stop", { { 5, 1000.0 }, { 10, 2000.0 } }, exitInterrupted },
};

class AllDevicesInterrupted : public testing::TestWithParam<FleetInterruptCase> {};

TEST_P (AllDevicesInterrupted, AsForOneDeviceButForAll)
{
    const auto& example = GetParam();
    CliFixture fixture;
    std::vector<VirtualDeviceLink*> devices;

    for (int i = 0; i < 3; ++i)
        devices.push_back (&fixture.addDevice (pacedDevice()));

    fixture.interrupts.watch (devices.front()->device(), example.presses);

    const auto run = fixture.run ({ "--all" });

    EXPECT_EQ (run.status, example.status) << example.why << "\n" << run.err;
    EXPECT_EQ (linesStartingWith (run.errLines(), "q5v-update: the device is in update mode, and quitting now").size(), 1u)
        << run.err;

    for (size_t i = 0; i < devices.size(); ++i)
    {
        const auto& device = devices[i]->device();
        SCOPED_TRACE (labels[i]);

        if (example.status == exitCompleted)
        {
            EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, imageSize));
            continue;
        }

        EXPECT_FALSE (device.processedReceived());
        EXPECT_LT (device.packetsAccepted(), 80);
        EXPECT_TRUE (startsWith (endingLineOf (run, labels[i]), "stopped during the update with "))
            << endingLineOf (run, labels[i]);
    }

    if (example.status != exitCompleted)
    {
        EXPECT_EQ (run.out.find ("Version update completed!"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, AllDevicesInterrupted, testing::ValuesIn (fleetInterruptCases));
}
