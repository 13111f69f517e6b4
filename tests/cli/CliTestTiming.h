// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The terminal tests' timing: the bound that proves a wait does not hang, a wait to a
// deadline on the clock, and a device slow enough to be caught in its packets.

#include "../../emulator/FaultScript.h"

#include <chrono>
#include <thread>

namespace cli_test
{
using Clock = std::chrono::steady_clock;

// Far above anything these waits take; reached only by a fault that makes them hang.
constexpr auto hangBound = std::chrono::seconds (60);
constexpr double hangBoundMs = 60000.0;

/** Waits until ready() is true, for up to hangBound on the clock; false if it never was. */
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

/** A device slow enough (20 ms a packet) that what happens a millisecond after packet 5
    finds the update still in its packets. */
inline FaultScript slowFlash()
{
    FaultScript script;
    script.flashWriteMs = 20.0;
    return script;
}
}
