// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleCloseStop.h"
#include "InterruptSource.h"
#include "TerminalText.h"

#include <optional>

/** Decides what a Ctrl-C, a SIGTERM, a hangup and a closing console do. Before the device
    is in update mode any of them stops the program at once: nothing is lost, and an update
    no one is there to watch is better not begun. During the update a request to stop only
    warns, since quitting then leaves the device in update mode with part of its firmware
    written: a second one within 5 s is needed, and a warning with no second one for 5 s is
    forgotten. A hangup during the update never stops it (a dropped SSH session brings two
    of them), and warns once. A closing console stops at once in every stage, since the
    system ends the program within seconds anyway and a clean stop is all that is left.
    It prints the warnings; what a stop leaves behind is said by whoever ends the run.
    Polled on the thread that runs the update, which is also the one that prints. */
class InterruptGuard final
{
public:
    static constexpr double confirmWithinMs = 5000.0;

    InterruptGuard (const InterruptSource& source, const ConsoleCloseStop& consoleClose,
                    MillisecondClock clock, TerminalText& text);

    /** Reads the signals that came since the last poll; true once the program is to stop.
        updateUnderway: the device may now be in update mode on our account. */
    bool shouldStop (bool updateUnderway);

    bool stopped() const noexcept { return stop; }

private:
    void stopRequested (bool updateUnderway);
    void hungUp (bool updateUnderway);

    const InterruptSource& source;
    const ConsoleCloseStop& consoleClose;
    const MillisecondClock clock;
    TerminalText& text;
    int stopRequestsHandled = 0;
    int hangupsHandled = 0;
    std::optional<double> warnedAtMs;
    bool warnedOfHangup = false;
    bool stop = false;

    JUCE_DECLARE_NON_COPYABLE (InterruptGuard)
};
