// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignalInterrupts.h"

#include <atomic>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <csignal>
#endif

namespace
{
std::atomic<int> stopRequests { 0 };
std::atomic<int> hangups { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may touch only a lock-free atomic");

#if defined (_WIN32)
std::atomic<ConsoleCloseStop*> closingConsole { nullptr };

// Called on a thread the system starts for it.
BOOL WINAPI countConsoleInterrupt (DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    {
        stopRequests.fetch_add (1);
        return TRUE;
    }

    // The console closing, a log-off or a shutdown: the system ends the program in about
    // 5 s whatever happens, and at once once this returns. Until then the update stops
    // cleanly: the cut message ended, the port closed.
    if (auto* stop = closingConsole.load())
        stop->stopAndWait();

    return TRUE;
}
#else
extern "C" void countStopRequest (int)
{
    stopRequests.fetch_add (1);
}

extern "C" void countHangup (int)
{
    hangups.fetch_add (1);
}

void install (int signal, void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    // Restarted, so that no read or write anywhere in the program fails with EINTR for it.
    action.sa_flags = SA_RESTART;
    sigaction (signal, &action, nullptr);
}
#endif
}

SignalInterrupts::SignalInterrupts ([[maybe_unused]] ConsoleCloseStop& consoleClose)
{
   #if defined (_WIN32)
    closingConsole = &consoleClose;
    SetConsoleCtrlHandler (countConsoleInterrupt, TRUE);
   #else
    install (SIGINT, countStopRequest);
    install (SIGTERM, countStopRequest);
    // The terminal going away (an SSH session that drops) is counted apart: it must never
    // stop an update, however many of it come. Left ignored where it is (nohup): whoever
    // started the program so asked for it to outlive its terminal in every stage.
    struct sigaction hangup {};
    sigaction (SIGHUP, nullptr, &hangup);

    if (hangup.sa_handler != SIG_IGN)
        install (SIGHUP, countHangup);

    // A reader that goes away (`q5v-update ... | head`) must not end the update halfway:
    // what is written after that is lost, and the update goes on to its end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
   #endif
}

int SignalInterrupts::stopRequestsSoFar() const noexcept
{
    return stopRequests.load();
}

int SignalInterrupts::hangupsSoFar() const noexcept
{
    return hangups.load();
}
