// SPDX-License-Identifier: GPL-3.0-or-later
#include "../../midi/PacedPieces.h"
#include "../support/FakePacerTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
using Result = MidiOutputPort::SendResult;

// The Windows output's figures: a DIN wire's rate, a 1024-byte burst, 256-byte buffers.
constexpr double wireRate = 3125.0, burst = 1024.0;
constexpr int pieceBytes = 256;

std::vector<std::uint8_t> sysExOf (int size)
{
    std::vector<std::uint8_t> bytes (static_cast<size_t> (size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t> (i)] = static_cast<std::uint8_t> (i % 0x7f);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return bytes;
}

/** A MIDI service that records what it was handed and when, and can refuse a piece, have
    a stop requested once a given number of pieces have gone, or be stopped while it waits
    inside the write of a piece (a driver that keeps the buffer). It can send an F7 alone,
    which it records as the event "end": busy for endBusyOffers offers, then taken, or
    refused. */
struct RecordingService
{
    FakeTime time;
    TransmitPacer pacer = time.make (wireRate, burst);
    int refusePiece = -1;      // the index of the piece the service refuses
    int stopAfterPieces = -1;  // a stop is requested once this many pieces have gone
    int stopInPiece = -1;      // the index of the piece whose write a stop request ends
    int endBusyOffers = 0;     // how often the service has no room for the F7 before it takes it
    bool endRefused = false;

    std::vector<std::vector<std::uint8_t>> pieces;
    std::vector<double> sentAt;    // seconds at which each piece was handed over
    std::vector<std::string> events;

    Result send (const std::vector<std::uint8_t>& message)
    {
        SendControl control;
        control.stopRequested = [this] { return stopAfterPieces >= 0 && static_cast<int> (pieces.size()) >= stopAfterPieces; };
        control.lastPieceLeaving = [this] { events.push_back ("armed"); };

        return PacedPieces::send (message.data(), static_cast<int> (message.size()), pieceBytes, pacer, control,
                                  [this] (const std::uint8_t* data, int size)
                                  {
                                      events.push_back ("piece");
                                      if (static_cast<int> (pieces.size()) == refusePiece)
                                          return Result::Failed;
                                      pieces.emplace_back (data, data + size);
                                      sentAt.push_back (time.seconds());
                                      return static_cast<int> (pieces.size()) - 1 == stopInPiece ? Result::Stopped : Result::Sent;
                                  },
                                  [this]() -> PacedPieces::PieceWritten
                                  {
                                      if (endOffers++ < endBusyOffers)
                                          return PacedPieces::busy;
                                      if (endRefused)
                                          return Result::Failed;
                                      events.push_back ("end");
                                      return Result::Sent;
                                  });
    }

    int endOffers = 0;

    std::vector<std::uint8_t> joined() const
    {
        std::vector<std::uint8_t> all;
        for (const auto& piece : pieces)
            all.insert (all.end(), piece.begin(), piece.end());
        return all;
    }
};

std::vector<std::string> piecesThenArmed (int piecesBefore)
{
    std::vector<std::string> events (static_cast<size_t> (piecesBefore), "piece");
    events.push_back ("armed");
    events.push_back ("piece");
    return events;
}
}

TEST (PacedPieces, CutsEveryMessageIntoPiecesAndArmsJustBeforeTheLast)
{
    const struct { const char* what; int size; int pieces; } cases[] = {
        { "identity request", 6, 1 },
        { "one piece exactly", 256, 1 },
        { "one byte more than a piece", 257, 2 },
        { "data packet", 4700, 19 },
    };

    for (const auto& c : cases)
    {
        RecordingService service;
        const auto message = sysExOf (c.size);

        EXPECT_EQ (service.send (message), Result::Sent) << c.what;
        EXPECT_EQ (service.joined(), message) << c.what << ": every byte once, in order";
        ASSERT_EQ (static_cast<int> (service.pieces.size()), c.pieces) << c.what;

        for (const auto& piece : service.pieces)
            EXPECT_LE (piece.size(), static_cast<size_t> (pieceBytes)) << c.what;

        EXPECT_EQ (service.events, piecesThenArmed (c.pieces - 1)) << c.what;
    }
}

TEST (PacedPieces, NeverFasterThanTheWireBeyondTheBurst)
{
    RecordingService service;
    const auto packet = sysExOf (4700);

    for (int packets = 0; packets < 3; ++packets)
        ASSERT_EQ (service.send (packet), Result::Sent);

    double handedOver = 0.0;

    for (size_t i = 0; i < service.pieces.size(); ++i)
    {
        handedOver += static_cast<double> (service.pieces[i].size());
        ASSERT_LE (handedOver, burst + wireRate * service.sentAt[i] + 1e-6) << "piece " << i;
    }

    // ... and not held back for longer than the rate needs.
    EXPECT_NEAR (service.time.seconds(), (3 * 4700 - burst) / wireRate, 0.01);
}

TEST (PacedPieces, ARefusedPieceOrAStopEndsTheSendThere)
{
    const auto packet = sysExOf (4700); // 19 pieces
    // ended: the cut SysEx is then ended with an F7 alone, since part of it may have gone
    // (even a refused piece may have been taken in part).
    const struct { const char* what; int refuse; int stopAfter; int stopIn; Result result; int piecesHandedOver; bool armed; bool ended; } cases[] = {
        { "the first piece refused", 0, -1, -1, Result::Failed, 0, false, true },
        { "a middle piece refused", 7, -1, -1, Result::Failed, 7, false, true },
        { "the last piece refused, after the arming", 18, -1, -1, Result::Failed, 18, true, true },
        { "stopped before anything went", -1, 0, -1, Result::Stopped, 0, false, false },
        { "stopped between two pieces", -1, 5, -1, Result::Stopped, 5, false, true },
        { "stopped before the last piece", -1, 18, -1, Result::Stopped, 18, false, true },
        { "stopped while the service held a middle piece", -1, -1, 5, Result::Stopped, 6, false, true },
    };

    for (const auto& c : cases)
    {
        RecordingService service;
        service.refusePiece = c.refuse;
        service.stopAfterPieces = c.stopAfter;
        service.stopInPiece = c.stopIn;

        EXPECT_EQ (service.send (packet), c.result) << c.what;
        EXPECT_EQ (static_cast<int> (service.pieces.size()), c.piecesHandedOver) << c.what << ": nothing after it";

        const auto armings = std::count (service.events.begin(), service.events.end(), "armed");
        EXPECT_EQ (armings, c.armed ? 1 : 0) << c.what;

        const auto ends = std::count (service.events.begin(), service.events.end(), "end");
        EXPECT_EQ (ends, c.ended ? 1 : 0) << c.what;
        if (c.ended)
        {
            EXPECT_EQ (service.events.back(), "end") << c.what << ": after every piece";
        }
    }
}

TEST (PacedPieces, TheEndOfACutSysExIsOfferedForABoundedTime)
{
    const struct { const char* what; std::vector<std::uint8_t> message; int endBusyOffers; bool endRefused; int ends; int offers; } cases[] = {
        { "taken at once", sysExOf (4700), 0, false, 1, 1 },
        { "busy a while, then taken", sysExOf (4700), 20, false, 1, 21 },
        { "refused: the port has gone, and it is not offered again", sysExOf (4700), 0, true, 0, 1 },
        { "busy for good: given up", sysExOf (4700), 1000000, false, 0, -1 },
        { "no SysEx: nothing to end", { 0x90, 0x40, 0x7f }, 0, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        RecordingService service;
        service.refusePiece = 0;
        service.endBusyOffers = c.endBusyOffers;
        service.endRefused = c.endRefused;

        const auto giveUpBy = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        EXPECT_EQ (service.send (c.message), Result::Failed) << c.what << ": the send's own result stays";
        EXPECT_LT (std::chrono::steady_clock::now(), giveUpBy) << c.what << ": the end is not waited for without end";

        EXPECT_EQ (std::count (service.events.begin(), service.events.end(), "end"), c.ends) << c.what;

        if (c.offers >= 0)
        {
            EXPECT_EQ (service.endOffers, c.offers) << c.what;
        }
        else
        {
            EXPECT_GT (service.endOffers, 1) << c.what << ": offered again while busy";
        }
    }
}

TEST (PacedPieces, ABusyPieceIsOfferedAgainUntilTakenOrStopped)
{
    // The service has no room for the piece at busyAt for busyOffers offers; a stop comes
    // once it has said busy stopAfterBusy times (never: -1).
    const auto packet = sysExOf (4700); // 19 pieces
    const struct { const char* what; int busyAt; int busyOffers; int stopAfterBusy; Result result; int piecesTaken; bool armed; } cases[] = {
        { "the first piece busy a while", 0, 30, -1, Result::Sent, 19, true },
        { "the last piece busy: armed once, before its first offer", 18, 30, -1, Result::Sent, 19, true },
        { "stopped while a middle piece stays busy", 7, 1000000, 5, Result::Stopped, 7, false },
        { "stopped while the last piece stays busy, after the arming", 18, 1000000, 5, Result::Stopped, 18, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeTime time;
        TransmitPacer pacer = time.make (wireRate, burst);
        std::vector<std::uint8_t> taken;
        int piecesTaken = 0, busyAnswers = 0, armings = 0, offersAfterArming = 0;

        SendControl control;
        control.stopRequested = [&] { return c.stopAfterBusy >= 0 && busyAnswers >= c.stopAfterBusy; };
        control.lastPieceLeaving = [&] { ++armings; };

        const auto result = PacedPieces::send (packet.data(), static_cast<int> (packet.size()), pieceBytes, pacer, control,
                                               [&] (const std::uint8_t* data, int size) -> PacedPieces::PieceWritten
                                               {
                                                   offersAfterArming += armings;

                                                   if (piecesTaken == c.busyAt && busyAnswers < c.busyOffers)
                                                   {
                                                       ++busyAnswers;
                                                       return PacedPieces::busy;
                                                   }

                                                   taken.insert (taken.end(), data, data + size);
                                                   ++piecesTaken;
                                                   return Result::Sent;
                                               });

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (piecesTaken, c.piecesTaken) << "nothing skipped, nothing after a stop";
        const auto takenLength = static_cast<std::ptrdiff_t> (std::min (taken.size(), packet.size()));
        EXPECT_EQ (taken, std::vector<std::uint8_t> (packet.begin(), packet.begin() + takenLength))
            << "every byte once, in order";
        EXPECT_EQ (armings, c.armed ? 1 : 0);

        if (c.busyAt == 18 && c.armed)
        {
            EXPECT_GT (offersAfterArming, 1) << "the busy last piece was offered again, and not armed again";
        }
    }
}
