// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleCloseStop.h"
#include "InterruptSource.h"

/** Ctrl-C (SIGINT), SIGTERM and, on Windows, Ctrl-Break counted as requests to stop, and
    SIGHUP as hangups. The handlers only count: what a signal does is decided and printed
    where the update polls (InterruptGuard). Installed whatever the signal's disposition
    was: a program that a non-interactive shell starts in the background inherits SIGINT
    ignored, and must still stop on it; only an ignored SIGHUP (nohup) stays ignored.
    SIGPIPE is ignored. On Windows a closing console
    (or the end of the session) goes to consoleClose, which stops the update cleanly in the
    seconds the system leaves. One per program; consoleClose must outlive every thread. */
class SignalInterrupts final : public InterruptSource
{
public:
    explicit SignalInterrupts (ConsoleCloseStop& consoleClose);

    int stopRequestsSoFar() const noexcept override;
    int hangupsSoFar() const noexcept override;
};
