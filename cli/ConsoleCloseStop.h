// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

/** Windows ends a console program within about 5 s of its console window being closed (or
    the session ending), whatever the program does, and at once if its handler gives the
    event back. Those seconds are enough to stop cleanly: the handler asks the update to
    stop and holds the system back until the update has ended its cut message and closed
    its ports, at most a little under those 5 s. Plain C++, so the waiting is tested on
    every platform; only the Windows console handler calls stopAndWait(). */
class ConsoleCloseStop final
{
public:
    /** Below the system's 5 s, so that the wait ends on our terms rather than by a kill. */
    static constexpr double defaultGraceMs = 4000.0;

    /** The handler's thread: asks for the stop, then waits until no update holds its ports,
        or for graceMs on a steady clock. True if none held them by then. */
    bool stopAndWait (double graceMs = defaultGraceMs);

    /** Any thread: a stop was asked for by the closing console. */
    bool stopRequested() const noexcept { return requested.load(); }

    /** Held by an update while its ports are open. */
    class PortsHeld final
    {
    public:
        explicit PortsHeld (ConsoleCloseStop& owner);
        ~PortsHeld();

    private:
        ConsoleCloseStop& owner;

        JUCE_DECLARE_NON_COPYABLE (PortsHeld)
    };

private:
    std::atomic<bool> requested { false };
    std::mutex lock;
    std::condition_variable released;
    int holders = 0;
};
