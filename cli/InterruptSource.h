// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

/** Counts the signals that reach the program: the requests to stop (Ctrl-C, a service
    manager's SIGTERM, Ctrl-Break) apart from the closed terminal's SIGHUP, which is no
    one's request to stop: bash sends it to its job and the kernel often sends another. */
class InterruptSource
{
public:
    virtual ~InterruptSource() = default;

    /** How many requests to stop have come since the program started. Any thread. */
    virtual int stopRequestsSoFar() const noexcept = 0;

    /** How many hangups (the terminal went away) have come since the program started. Any thread. */
    virtual int hangupsSoFar() const noexcept = 0;
};

/** Milliseconds on a steady clock. */
using MillisecondClock = std::function<double()>;
