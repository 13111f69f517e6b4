// SPDX-License-Identifier: GPL-3.0-or-later
#include "InterruptGuard.h"

#include <utility>

InterruptGuard::InterruptGuard (const InterruptSource& sourceToUse, const ConsoleCloseStop& consoleCloseToUse,
                                MillisecondClock clockToUse, TerminalText& textToUse)
    : source (sourceToUse), consoleClose (consoleCloseToUse), clock (std::move (clockToUse)), text (textToUse)
{
}

bool InterruptGuard::shouldStop (bool updateUnderway)
{
    if (consoleClose.stopRequested())
        stop = true;

    for (const int count = source.stopRequestsSoFar(); stopRequestsHandled < count && ! stop; ++stopRequestsHandled)
        stopRequested (updateUnderway);

    for (const int count = source.hangupsSoFar(); hangupsHandled < count && ! stop; ++hangupsHandled)
        hungUp (updateUnderway);

    return stop;
}

void InterruptGuard::stopRequested (bool updateUnderway)
{
    if (! updateUnderway)
    {
        stop = true;
        return;
    }

    const double now = clock();

    if (warnedAtMs && now - *warnedAtMs <= confirmWithinMs)
    {
        stop = true;
        return;
    }

    warnedAtMs = now;
    text.problem ("the device is in update mode, and quitting now leaves it so, with part of its firmware written. "
                  "The update goes on; press Ctrl-C again within 5 s to quit anyway.");
}

void InterruptGuard::hungUp (bool updateUnderway)
{
    if (! updateUnderway)
    {
        stop = true;
        return;
    }

    if (std::exchange (warnedOfHangup, true))
        return;

    text.problem ("the terminal has gone away (SIGHUP); the device is in update mode, so the update goes on to its end.");
}
