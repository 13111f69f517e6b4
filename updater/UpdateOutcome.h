// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../firmware/ProcedureState.h"

#include <juce_core/juce_core.h>

/** How an update ended, and the words both front ends show for it. */
struct UpdateOutcome
{
    enum class Kind
    {
        Completed,            // the device accepted the end of the update
        TimedOut,             // a step's request went unaccepted for 5 s, or could not be sent
        PlaceholderRefused,   // a real device answered a build that holds the placeholder image
        Stopped               // asked to stop: nothing more was sent, nothing is shown
    };

    Kind kind = Kind::Stopped;
    int stage = 0;                  // the step that failed: N in "Time out error. N-(S)"
    int status = ReplyPending;      // the status when it failed: S

    bool isFailure() const noexcept { return kind == Kind::TimedOut || kind == Kind::PlaceholderRefused; }

    /** The box's title: "ERROR" for a failure, none for the completed update. */
    juce::String title() const;

    /** The one line that says how the update ended, exactly as the window's box shows it. */
    juce::String message() const;
};
