// SPDX-License-Identifier: GPL-3.0-or-later
#include "../support/FakePacerTime.h"

#include <gtest/gtest.h>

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

TEST (TransmitPacer, AStopEndsAWaitWithinOneSliceAndSpendsNoCredit)
{
    // Rate 3000 B/s, burst 1024: once the burst is spent, the next 1024 bytes are due after
    // 1024/3000 s. A stop asked for at stopAt (never: -1) ends that wait.
    constexpr double due = 1024.0 / 3000.0;
    const double slice = std::chrono::duration<double> (TransmitPacer::longestStoppableSleep).count();
    const struct { const char* what; double stopAt; bool sent; double endsBy; } cases[] = {
        { "stopped before the send", 0.0, false, 0.0 },
        { "stopped in the middle of the wait", 0.1, false, 0.1 + slice },
        { "stopped between two slices", 0.1003, false, 0.1003 + slice },
        { "never stopped", -1.0, true, due },
    };

    for (const auto& c : cases)
    {
        FakeTime time;
        TransmitPacer::Clock::duration longestSleep {};
        auto pacer = TransmitPacer (3000.0, 1024.0, [&time] { return time.now; },
                                    [&time, &longestSleep] (TransmitPacer::Clock::duration d)
                                    {
                                        longestSleep = std::max (longestSleep, d);
                                        time.now += d;
                                    });
        pacer.waitToSend (1024);

        const auto stop = [&time, &c] { return c.stopAt >= 0.0 && time.seconds() >= c.stopAt; };
        EXPECT_EQ (pacer.waitToSend (1024, stop), c.sent) << c.what;
        EXPECT_GE (time.seconds(), std::max (0.0, c.stopAt) - 1e-9) << c.what << ": ended before the stop";
        EXPECT_LE (time.seconds(), c.endsBy + 1e-9) << c.what;
        EXPECT_LE (longestSleep, TransmitPacer::longestStoppableSleep) << c.what << ": a wait that can be stopped slept in one go";

        // What a stopped wait did not send was not counted: the same bytes, sent without a
        // stop, are due when they would have been had nothing been stopped.
        if (! c.sent)
        {
            EXPECT_TRUE (pacer.waitToSend (1024)) << c.what;
            EXPECT_NEAR (time.seconds(), std::max (due, c.stopAt), 1e-6) << c.what;
        }
    }
}
