// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleCloseStop.h"

#include <chrono>

// Raises the stop flag first, so an update polling it can wind down, then sleeps until the count
// of live PortsHeld objects is zero or the deadline passes.
bool ConsoleCloseStop::stopAndWait (double graceMs)
{
    requested = true;

    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::milli> (graceMs));
    std::unique_lock<std::mutex> held (lock);
    // With no holder this returns true at once; the predicate also sends a spurious wake-up back
    // to waiting.
    return released.wait_until (held, deadline, [this] { return holders == 0; });
}

ConsoleCloseStop::PortsHeld::PortsHeld (ConsoleCloseStop& ownerToUse) : owner (ownerToUse)
{
    const std::lock_guard<std::mutex> held (owner.lock);
    ++owner.holders;
}

ConsoleCloseStop::PortsHeld::~PortsHeld()
{
    {
        const std::lock_guard<std::mutex> held (owner.lock);
        --owner.holders;
    }

    owner.released.notify_all();
}
