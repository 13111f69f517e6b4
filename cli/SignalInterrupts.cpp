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
std::atomic<int> interrupts { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may touch only a lock-free atomic");

#if defined (_WIN32)
// Called on a thread the system starts for it.
BOOL WINAPI countConsoleInterrupt (DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;   // closing the console or logging off: the system ends the program anyway

    interrupts.fetch_add (1);
    return TRUE;
}
#else
extern "C" void countSignal (int)
{
    interrupts.fetch_add (1);
}
#endif
}

SignalInterrupts::SignalInterrupts()
{
   #if defined (_WIN32)
    SetConsoleCtrlHandler (countConsoleInterrupt, TRUE);
   #else
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset (&action.sa_mask);
    // Restarted, so that no read or write anywhere in the program fails with EINTR for it.
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    // The terminal going away (an SSH session that drops) counts as one request too: during
    // the update it only warns, to no one, and the update goes on instead of dying with it.
    sigaction (SIGHUP, &action, nullptr);

    // A reader that goes away (`q5v-update ... | head`) must not end the update halfway:
    // what is written after that is lost, and the update goes on to its end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
   #endif
}

int SignalInterrupts::interruptsSoFar() const noexcept
{
    return interrupts.load();
}
