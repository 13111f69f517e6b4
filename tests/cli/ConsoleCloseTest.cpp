// SPDX-License-Identifier: GPL-3.0-or-later
// What a closing console does to q5v-update: its stop ends the update unasked, and lets the
// system end the program only once the ports are closed, or at its grace.
#include "CliFixture.h"
#include "CliTestTiming.h"

#include "../../cli/ExitStatus.h"

#include <thread>

namespace
{
using namespace cli_test;

TEST (ConsoleCloseStop, WithNoUpdateRunningReturnsAtOnce)
{
    ConsoleCloseStop stop;
    const auto started = Clock::now();

    EXPECT_TRUE (stop.stopAndWait (hangBoundMs));
    EXPECT_TRUE (stop.stopRequested());
    EXPECT_LT (Clock::now() - started, hangBound / 2);
}

TEST (ConsoleCloseStop, PortsNeverLetGoEndTheWaitAtItsGrace)
{
    ConsoleCloseStop stop;
    const ConsoleCloseStop::PortsHeld held (stop);
    const auto started = Clock::now();

    EXPECT_FALSE (stop.stopAndWait (50.0));
    EXPECT_GE (Clock::now() - started, std::chrono::milliseconds (50));
    EXPECT_LT (Clock::now() - started, hangBound);
}

// The console closes at a chosen moment of an update, as Windows' handler thread sees it.
struct CloseCase
{
    const char* why;
    FaultScript device;
    int afterPackets;   // -1: once the device has seen the identity request
    std::string lastLine;
};

const CloseCase closeCases[] = {
    { "during the packets", slowFlash(), 5,
      "the device is left in update mode with part of its firmware written. Do not switch it off; run the update again." },
    { "while the identity is awaited", silentDevice(), -1,
      "q5v-update: stopped; the device was not switched to update mode, and nothing more is sent." },
};

class ConsoleClosing : public testing::TestWithParam<CloseCase> {};

TEST_P (ConsoleClosing, StopsUnaskedAndLetsTheSystemGoOnlyOnceThePortsAreClosed)
{
    const auto& example = GetParam();
    CliFixture fixture;
    auto& device = fixture.addDevice (example.device);

    bool inTime = false;
    int openWhenLetGo = -1;
    std::thread console ([&]
    {
        const bool reached = waitUntil ([&]
        {
            return example.afterPackets < 0 ? ! device.device().seen().empty()
                                            : device.device().packetsAccepted() >= example.afterPackets;
        });

        if (reached)
        {
            inTime = fixture.consoleClose.stopAndWait (hangBoundMs);
            openWhenLetGo = fixture.ports.openInputCount() + fixture.ports.openOutputCount();
        }
    });

    const auto run = fixture.run ({ "--port", "Q5v" });
    console.join();

    EXPECT_EQ (run.status, exitInterrupted) << example.why << run.err;
    EXPECT_TRUE (inTime) << example.why;
    EXPECT_EQ (openWhenLetGo, 0) << example.why;
    // Unasked: the system ends the program in seconds, so there is no second press to wait for.
    EXPECT_EQ (run.err.find ("press Ctrl-C again"), std::string::npos) << run.err;
    const auto errLines = run.errLines();
    ASSERT_FALSE (errLines.empty());
    const auto& last = errLines.back();
    EXPECT_EQ (last.substr (last.size() - std::min (last.size(), example.lastLine.size())), example.lastLine) << last;
    EXPECT_FALSE (device.device().processedReceived());
    EXPECT_LE (device.device().packetsAccepted(), std::max (example.afterPackets, 0) + 1);
}

INSTANTIATE_TEST_SUITE_P (Moments, ConsoleClosing, testing::ValuesIn (closeCases));
}
