// SPDX-License-Identifier: GPL-3.0-or-later
// What a closing console and the system's signals do to q5v-update: the console's stop
// ends the update and waits for its ports to close, bounded; the real signal handlers
// count a hangup apart from a request to stop, so that a closed terminal's two SIGHUPs
// leave the update running.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"
#include "../../cli/SignalInterrupts.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Far above anything these waits take; reached only by a fault that makes them hang.
constexpr auto hangBound = std::chrono::seconds (60);
constexpr double hangBoundMs = 60000.0;

/** Waits until ready() is true, for up to hangBound; false if it never was. */
template <typename Condition>
bool waitUntil (Condition ready)
{
    for (const auto deadline = Clock::now() + hangBound; ! ready();)
    {
        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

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

FaultScript slowFlash()
{
    // Slow enough that the close, a millisecond after packet 5, finds the update in the packets.
    FaultScript script;
    script.flashWriteMs = 20.0;
    return script;
}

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

// The program's own handlers, on signals sent to this process.
struct SignalCase
{
    int signal;
    int stopRequests;
    int hangups;
};

TEST (SignalInterrupts, CountAHangupApartFromARequestToStop)
{
    ConsoleCloseStop consoleClose;
    const SignalInterrupts interrupts (consoleClose);

    const SignalCase cases[] = { { SIGINT, 1, 0 }, { SIGTERM, 1, 0 }, { SIGHUP, 0, 1 } };

    for (const auto& example : cases)
    {
        const int stopsBefore = interrupts.stopRequestsSoFar();
        const int hangupsBefore = interrupts.hangupsSoFar();

        ASSERT_EQ (raise (example.signal), 0);

        EXPECT_EQ (interrupts.stopRequestsSoFar() - stopsBefore, example.stopRequests) << example.signal;
        EXPECT_EQ (interrupts.hangupsSoFar() - hangupsBefore, example.hangups) << example.signal;
    }
}

// A closed terminal's foreground job often gets two SIGHUPs, bash's and the kernel's.
TEST (SignalInterrupts, TwoHangups50msApartLeaveTheUpdateRunning)
{
    CliFixture fixture;
    auto& device = fixture.addDevice (slowFlash());
    const SignalInterrupts interrupts (fixture.consoleClose);

    std::thread terminal ([&]
    {
        if (! waitUntil ([&] { return device.device().packetsAccepted() >= 5; }))
            return;

        kill (getpid(), SIGHUP);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        kill (getpid(), SIGHUP);
    });

    const auto run = fixture.runWith (interrupts, { "--port", "Q5v" });
    terminal.join();

    EXPECT_EQ (interrupts.hangupsSoFar(), 2);
    EXPECT_EQ (run.status, exitCompleted) << run.err;
    EXPECT_EQ (run.outLines().back(), "The device acknowledged every packet and the end of the update.");
    EXPECT_TRUE (device.device().flashEquals (DeviceFirmData::orbekap_bin, 327680));
    // One warning for the two, and no other word of the hangups.
    const auto errLines = run.errLines();
    EXPECT_EQ (std::count_if (errLines.begin(), errLines.end(), [] (const std::string& line)
                              { return line.rfind ("q5v-update: the terminal has gone away (SIGHUP)", 0) == 0; }),
               1) << run.err;
    EXPECT_EQ (run.err.find ("stopped"), std::string::npos) << run.err;
    EXPECT_EQ (run.err.find ("Ctrl-C"), std::string::npos) << run.err;
}
}
