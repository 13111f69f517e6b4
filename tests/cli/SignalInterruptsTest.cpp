// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own signal handlers, on signals sent to this process: a hangup is counted
// apart from a request to stop, so that a closed terminal's two SIGHUPs leave the update
// running. POSIX only.
#include "CliFixture.h"
#include "CliTestTiming.h"

#include "../../cli/ExitStatus.h"
#include "../../cli/SignalInterrupts.h"

#include <csignal>
#include <unistd.h>

namespace
{
using namespace cli_test;

struct SignalCase
{
    int signal;
    int stopRequests;
    int hangups;
};

TEST (SignalInterrupts, UnderNohupAHangupStaysIgnored)
{
    std::signal (SIGHUP, SIG_IGN);
    ConsoleCloseStop consoleClose;
    const SignalInterrupts interrupts (consoleClose);
    const int before = interrupts.hangupsSoFar();

    ASSERT_EQ (raise (SIGHUP), 0);

    EXPECT_EQ (interrupts.hangupsSoFar(), before);
    EXPECT_EQ (interrupts.stopRequestsSoFar(), 0);
}

TEST (SignalInterrupts, CountAHangupApartFromARequestToStop)
{
    // As a terminal starts it; the tests themselves may run under nohup.
    std::signal (SIGHUP, SIG_DFL);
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
    std::signal (SIGHUP, SIG_DFL);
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
