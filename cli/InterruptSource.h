// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

/** Counts the requests to stop (Ctrl-C, a service manager's SIGTERM, a closed terminal's SIGHUP). */
class InterruptSource
{
public:
    virtual ~InterruptSource() = default;

    /** How many have come since the program started. Any thread. */
    virtual int interruptsSoFar() const noexcept = 0;
};

/** Milliseconds on a steady clock. */
using MillisecondClock = std::function<double()>;
