// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../firmware/ProcedureState.h"

#include <juce_core/juce_core.h>

#include <optional>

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
    int stage = 0;                  // the step it ended in: N in "Time out error. N-(S)"; 0 before any
    int status = ReplyPending;      // the status when it failed: S

    // What the device is left with, for a front end to say after a stop or a failure.
    bool updateModeRequested = false;   // the request to enter update mode had begun to leave
    int acknowledgedBytes = 0;          // of the image, in the packets the device acknowledged

    // The code of an answer to the failed request that the updater does not act on (the
    // device answered, but neither accepted nor refused): a failure with status -1 then
    // did get an answer.
    std::optional<int> unactedCode {};

    bool isFailure() const noexcept { return kind == Kind::TimedOut || kind == Kind::PlaceholderRefused; }

    /** The box's title: "ERROR" for a failure, none for the completed update. */
    juce::String title() const;

    /** The one line that says how the update ended, exactly as the window's box shows it. */
    juce::String message() const;
};
