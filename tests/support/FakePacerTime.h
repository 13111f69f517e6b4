// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../../midi/TransmitPacer.h"

/** A clock that only moves when the pacer sleeps. */
struct FakeTime
{
    TransmitPacer::Clock::time_point now {};

    TransmitPacer make (double rate, double burst)
    {
        return TransmitPacer (rate, burst, [this] { return now; }, [this] (TransmitPacer::Clock::duration d) { now += d; });
    }

    double seconds() const { return std::chrono::duration<double> (now.time_since_epoch()).count(); }
};
