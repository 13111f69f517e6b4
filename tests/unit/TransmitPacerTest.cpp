#include "../../midi/TransmitPacer.h"

#include <gtest/gtest.h>

namespace
{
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
}

TEST (TransmitPacer, NeverSendsFasterThanTheRateAllowsBeyondTheBurst)
{
    const struct { double rate; double burst; int piece; int total; } cases[] = {
        { 3000.0, 1024.0, 256, 4700 },  // one data packet, as the sequencer output sends it
        { 3000.0, 1024.0, 256, 4700 * 80 },
        { 3000.0, 1024.0, 6, 600 },     // many small requests
    };

    for (const auto& c : cases)
    {
        FakeTime time;
        auto pacer = time.make (c.rate, c.burst);
        double sent = 0.0;

        for (int left = c.total; left > 0; left -= c.piece)
        {
            const int piece = std::min (left, c.piece);
            pacer.waitToSend (piece);
            sent += piece;
            ASSERT_LE (sent, c.burst + c.rate * time.seconds() + 1e-6) << "after " << sent << " bytes";
        }

        // ... and it does not hold bytes back for longer than the rate needs.
        EXPECT_NEAR (time.seconds(), std::max (0.0, (c.total - c.burst) / c.rate), 0.01) << c.total << " bytes";
    }
}

TEST (TransmitPacer, CreditBuildsUpWhileIdleButNotBeyondTheBurst)
{
    FakeTime time;
    auto pacer = time.make (1000.0, 100.0);

    pacer.waitToSend (100);
    EXPECT_DOUBLE_EQ (time.seconds(), 0.0) << "the first burst goes at once";

    time.now += std::chrono::seconds (10); // idle for long
    pacer.waitToSend (100);
    EXPECT_DOUBLE_EQ (time.seconds(), 10.0);

    pacer.waitToSend (100);
    EXPECT_NEAR (time.seconds(), 10.1, 1e-6) << "idle time earned no more than one burst";
}
