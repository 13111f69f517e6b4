// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../updater/UpdateOutcome.h"

/** What q5v-update's exit status says, for scripts that run it. */
enum ExitStatus : int
{
    exitCompleted = 0,       // "Version update completed!", or a listing/help that worked
    exitUsage = 2,           // bad command line, or no single port or device to use
    exitCannotOpen = 3,      // "Can not open device."
    exitTimeOutBase = 10,    // 10 + N for "Time out error. N-(S)": 11 to 14
    exitPlaceholder = 15,    // a real device refused by a build with the placeholder image
    exitInterrupted = 130    // stopped by Ctrl-C (128 + SIGINT, as shells report it)
};

/** The exit status of an update that ended so. */
inline int ExitStatusFor (const UpdateOutcome& outcome) noexcept
{
    switch (outcome.kind)
    {
        case UpdateOutcome::Kind::Completed:          return exitCompleted;
        case UpdateOutcome::Kind::TimedOut:           return exitTimeOutBase + outcome.stage;
        case UpdateOutcome::Kind::PlaceholderRefused: return exitPlaceholder;
        case UpdateOutcome::Kind::Stopped:            break;
    }

    return exitInterrupted;
}
