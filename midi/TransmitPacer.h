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

    /** Returns once byteCount more bytes may go out; pieces larger than the burst wait for
        their whole size, so send them in pieces no larger than the burst. */
    void waitToSend (int byteCount)
    {
        refill();

        if (credit < byteCount)
        {
            const double seconds = (byteCount - credit) / bytesPerSecond;
            sleep (std::chrono::ceil<Clock::duration> (std::chrono::duration<double> (seconds)));
            refill();
        }

        credit -= byteCount;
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
