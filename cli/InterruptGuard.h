// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InterruptSource.h"
#include "TerminalText.h"

#include <optional>

/** Decides what a Ctrl-C does. Before the device is in update mode it stops the program at
    once. During the update it only warns: quitting then leaves the device in update mode
    with part of its firmware written, so a second Ctrl-C within 5 s is needed to stop; a
    warning with no second one for 5 s is forgotten. The update goes on meanwhile.
    Polled on the thread that runs the update, which is also the one that prints. */
class InterruptGuard final
{
public:
    static constexpr double confirmWithinMs = 5000.0;

    InterruptGuard (const InterruptSource& source, MillisecondClock clock, TerminalText& text);

    /** Reads the interrupts that came since the last poll; true once the program is to stop.
        updateUnderway: the device may now be in update mode on our account. */
    bool shouldStop (bool updateUnderway);

    bool stopped() const noexcept { return stop; }

private:
    void interrupted (bool updateUnderway);

    const InterruptSource& source;
    const MillisecondClock clock;
    TerminalText& text;
    int handled = 0;
    std::optional<double> warnedAtMs;
    bool stop = false;

    JUCE_DECLARE_NON_COPYABLE (InterruptGuard)
};
