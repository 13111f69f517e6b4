// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pthread.h>
#include <time.h>

#include <optional>
#include <string>

// CPU time as the kernel counts it, read from outside the thread that spends it.

inline double secondsOn (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
}

inline double processCpuSeconds() { return secondsOn (CLOCK_PROCESS_CPUTIME_ID); }

/** The CPU clock of another running thread; empty once it has ended or if it has none. */
inline std::optional<clockid_t> cpuClockOf (pthread_t thread)
{
    clockid_t clock {};
    return pthread_getcpuclockid (thread, &clock) == 0 ? std::optional<clockid_t> (clock) : std::nullopt;
}

inline std::string nameOf (pthread_t thread)
{
    char name[32] = {};
    return pthread_getname_np (thread, name, sizeof (name)) == 0 ? std::string (name) : std::string();
}
