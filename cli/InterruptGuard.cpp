// SPDX-License-Identifier: GPL-3.0-or-later
#include "InterruptGuard.h"

InterruptGuard::InterruptGuard (const InterruptSource& sourceToUse, MillisecondClock clockToUse, TerminalText& textToUse)
    : source (sourceToUse), clock (std::move (clockToUse)), text (textToUse)
{
}

bool InterruptGuard::shouldStop (bool updateUnderway)
{
    for (const int count = source.interruptsSoFar(); handled < count && ! stop; ++handled)
        interrupted (updateUnderway);

    return stop;
}

void InterruptGuard::interrupted (bool updateUnderway)
{
    if (! updateUnderway)
    {
        stop = true;
        text.problem ("stopped; the device was not switched to update mode, and nothing more is sent.");
        return;
    }

    const double now = clock();

    if (warnedAtMs && now - *warnedAtMs <= confirmWithinMs)
    {
        stop = true;
        text.problem ("stopped during the update: the device is left in update mode with part of its firmware "
                      "written. Do not switch it off; run the update again.");
        return;
    }

    warnedAtMs = now;
    text.problem ("the device is in update mode, and quitting now leaves it so, with part of its firmware written. "
                  "The update goes on; press Ctrl-C again within 5 s to quit anyway.");
}
