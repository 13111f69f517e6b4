// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../updater/UpdateOutcome.h"

#include <iterator>

/** What q5v-update's exit status says, for scripts that run it. Each failure that a script
    may want to act on has a status of its own, so that none has to read the messages. */
enum ExitStatus : int
{
    exitCompleted = 0,       // "Version update completed!", or a listing/help that worked
    exitUsage = 2,           // the command line itself is wrong
    exitCannotOpen = 3,      // "Can not open device.", or no output could be opened or sent on
    exitNoMidiService = 4,   // the computer has no MIDI service at all
    exitNoDevice = 5,        // no Q5v the update can reach answered, several for --auto, or two on one port for --all
    exitTimeOutBase = 10,    // 10 + N for "Time out error. N-(S)": 11 to 14
    exitPlaceholder = 15,    // a real device refused by a build with the placeholder image
    exitNotAllCompleted = 20,   // --all: at least one device did not complete
    exitInterrupted = 130    // stopped by Ctrl-C (128 + SIGINT, as shells report it)
};

/** One row of the statuses as --help, the manual page and the README give them. */
struct ExitStatusRow
{
    int first, last;       // the statuses the row covers
    const char* name;      // the stable word of --json's "end" event
    const char* meaning;   // for --help: what happened, and what was sent
};

/** Every status q5v-update exits with, in order. --help is built from it; a test holds the
    manual page and the README to it. */
inline constexpr ExitStatusRow exitStatusRows[] = {
    { exitCompleted, exitCompleted, "ok",
      "the update completed (with --all, every device's), or --list, --find, --help or --version worked" },
    { exitUsage, exitUsage, "usage",
      "bad usage: an unknown option, a missing value, no action, a port name or address that matches no "
      "port or several; nothing was sent" },
    { exitCannotOpen, exitCannotOpen, "cannot_open",
      "a port could not be opened (\"Can not open device.\"), nothing was sent; or --find or "
      "--auto could open or send on no output at all" },
    { exitNoMidiService, exitNoMidiService, "no_midi_service",
      "the computer has no MIDI service; nothing was sent" },
    { exitNoDevice, exitNoDevice, "no_device",
      "--find, --auto or --all found no Q5v the update can reach, --auto found several, or --all "
      "found two on one port (a merge box); only identity requests were sent" },
    { exitTimeOutBase + 1, exitTimeOutBase + 4, "time_out",
      "\"Time out error. N-(S)\" of step N, the status being 10 + N: 11 the identity request, "
      "12 update mode, 13 a data packet, 14 the end of the update" },
    { exitPlaceholder, exitPlaceholder, "placeholder",
      "the build holds the placeholder image and a real device answered; only the identity "
      "request was sent" },
    { exitNotAllCompleted, exitNotAllCompleted, "not_all_completed",
      "--all: at least one device did not complete; its lines and events say which and how it ended, "
      "and the others went on to their own ends" },
    { exitInterrupted, exitInterrupted, "stopped", "stopped: Ctrl-C or SIGTERM twice during the update, once before it; a hangup before update mode; a closed console on Windows" },
};

/** The row that covers status; the last (stopped) for a status no row covers. */
inline const ExitStatusRow& ExitStatusRowFor (int status) noexcept
{
    for (const auto& row : exitStatusRows)
        if (status >= row.first && status <= row.last)
            return row;

    return exitStatusRows[std::size (exitStatusRows) - 1];
}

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
