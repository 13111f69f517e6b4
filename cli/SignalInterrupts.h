// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InterruptSource.h"

/** Ctrl-C (SIGINT), SIGTERM, SIGHUP and, on Windows, Ctrl-Break, counted. The handler only counts:
    what an interrupt does is decided and printed where the update polls (InterruptGuard).
    Installed whatever the signal's disposition was: a program that a non-interactive shell
    starts in the background inherits SIGINT ignored, and must still stop on it. SIGPIPE is
    ignored. One per program. */
class SignalInterrupts final : public InterruptSource
{
public:
    SignalInterrupts();

    int interruptsSoFar() const noexcept override;
};
