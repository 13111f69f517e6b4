// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

/** Holds a sender to an average byte rate with a bounded burst (a token bucket), so that
    a receiver draining at that rate, with room for the burst, never overruns. */
class TransmitPacer final
{
public:
    using Clock = std::chrono::steady_clock;
    using Sleep = std::function<void (Clock::duration)>;
    using Now = std::function<Clock::time_point()>;
    using StopRequested = std::function<bool()>;

    /** The longest single sleep of a wait that can be stopped: how late a stop may be seen. */
    static constexpr Clock::duration longestStoppableSleep = std::chrono::milliseconds (5);

    TransmitPacer (double bytesPerSecondToUse, double burstBytesToUse,
                   Now nowToUse = [] { return Clock::now(); },
                   Sleep sleepToUse = [] (Clock::duration d) { std::this_thread::sleep_for (d); })
        : bytesPerSecond (bytesPerSecondToUse),
          burstBytes (burstBytesToUse),
          now (std::move (nowToUse)),
          sleep (std::move (sleepToUse)),
          credit (burstBytesToUse),
          lastRefill (now())
    {
    }

    /** Returns true once byteCount more bytes may go out; pieces larger than the burst wait
        for their whole size, so send them in pieces no larger than the burst.
        With stopRequested, the wait sleeps in short slices and asks it before each one:
        once it says true, this returns false at once and the bytes are not counted. */
    bool waitToSend (int byteCount, const StopRequested& stopRequested = nullptr)
    {
        const auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };

        if (stopped())
            return false;

        refill();

        if (credit < byteCount)
        {
            const double seconds = (byteCount - credit) / bytesPerSecond;
            const auto due = lastRefill + std::chrono::ceil<Clock::duration> (std::chrono::duration<double> (seconds));

            for (auto t = lastRefill; t < due; t = now())
            {
                if (stopped())
                    return false;

                sleep (stopRequested ? std::min (due - t, longestStoppableSleep) : due - t);
            }

            refill();
        }

        credit -= byteCount;
        return true;
    }

private:
    void refill()
    {
        const auto t = now();
        credit = std::min (burstBytes, credit + bytesPerSecond * std::chrono::duration<double> (t - lastRefill).count());
        lastRefill = t;
    }

    const double bytesPerSecond, burstBytes;
    Now now;
    Sleep sleep;
    double credit;
    Clock::time_point lastRefill;
};
