// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiOutputPort.h"
#include "TransmitPacer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

/** The one way every output sends a message: in pieces of at most maxPieceBytes, each once
    the pacer lets it go, handed to the output's writePiece. Only that write knows the MIDI
    service; it says how one piece went: Sent, Failed when the service refused it, Stopped
    when a stop request ended a wait of its own, or busy when the service had no room for it
    yet. A busy piece is offered again every millisecond until it is taken or a stop is
    requested, never given up in silence.

    A stop request is seen before each piece and between offers of a busy one, so a stopped
    send ends between two pieces (or inside the write, if it waits), the rest unsent.
    lastPieceLeaving is called once, just before the piece that carries the last byte is
    first offered, not after it: the answer may come back before the write returns. Any
    piece the service refuses ends the send as failed; nothing is skipped.

    A SysEx cut that way leaves the device inside it, taking whatever comes next for more
    of its data, until an F7. An output that can send one alone gives a writeEnd, and a
    send of a SysEx that ends early once a piece has been offered then ends with it: it
    may have gone in part, and an F7 outside a SysEx is ignored. */
class PacedPieces final
{
public:
    /** What a write made of one piece: how the send goes on, or empty (busy): the service had
        no room, and the same piece is offered again. A write that took part of it before it
        was refused keeps its place itself and goes on from there. */
    using PieceWritten = std::optional<MidiOutputPort::SendResult>;
    using WritePiece = std::function<PieceWritten (const std::uint8_t* piece, int size)>;

    /** Hands the service an F7 alone, to end a SysEx that was cut; says how that went. */
    using WriteEnd = std::function<PieceWritten()>;

    static constexpr std::nullopt_t busy = std::nullopt;

    /** How long a busy service is left alone before the piece is offered again. */
    static constexpr auto busyRetryDelay = std::chrono::milliseconds (1);

    /** How long a busy service is offered the F7 that ends a cut SysEx. Not for ever: the
        send was stopped or has failed, and its caller waits; a queue that is drained at all
        has room for one event long before this. */
    static constexpr auto endOfferTimeLimit = std::chrono::milliseconds (100);

    /** Sends data held to pacer's rate: for an output whose service takes bytes as they come
        and says nothing of what is behind the port. Without writeEnd a cut SysEx is left
        to the output, as one that can end it only after a reset does. */
    static MidiOutputPort::SendResult send (const std::uint8_t* data, int size, int maxPieceBytes,
                                            TransmitPacer& pacer, const SendControl& control,
                                            const WritePiece& writePiece, const WriteEnd& writeEnd = nullptr)
    {
        return sendHeldBy (&pacer, data, size, maxPieceBytes, control, writePiece, writeEnd);
    }

    /** Sends data with nothing holding the pieces back but the writes: for an output whose
        write takes each piece's own time, as a wire does. */
    static MidiOutputPort::SendResult sendUnpaced (const std::uint8_t* data, int size, int maxPieceBytes,
                                                   const SendControl& control, const WritePiece& writePiece)
    {
        return sendHeldBy (nullptr, data, size, maxPieceBytes, control, writePiece, nullptr);
    }

private:
    static bool stopped (const SendControl& control)
    {
        return control.stopRequested && control.stopRequested();
    }

    static MidiOutputPort::SendResult sendHeldBy (TransmitPacer* pacer, const std::uint8_t* data, int size,
                                                  int maxPieceBytes, const SendControl& control,
                                                  const WritePiece& writePiece, const WriteEnd& writeEnd)
    {
        bool offered = false;
        const auto result = sendPieces (pacer, data, size, maxPieceBytes, control, writePiece, offered);

        if (writeEnd && offered && result != MidiOutputPort::SendResult::Sent && data[0] == sysExStart)
            endCutSysEx (pacer, writeEnd);

        return result;
    }

    static MidiOutputPort::SendResult sendPieces (TransmitPacer* pacer, const std::uint8_t* data, int size,
                                                  int maxPieceBytes, const SendControl& control,
                                                  const WritePiece& writePiece, bool& offered)
    {
        using SendResult = MidiOutputPort::SendResult;

        for (int offset = 0; offset < size;)
        {
            const int piece = std::min (maxPieceBytes, size - offset);
            const bool allowed = pacer != nullptr ? pacer->waitToSend (piece, control.stopRequested) : ! stopped (control);

            if (! allowed)
                return SendResult::Stopped;

            if (offset + piece == size && control.lastPieceLeaving)
                control.lastPieceLeaving();

            offered = true;
            auto written = writePiece (data + offset, piece);

            while (written == busy)
            {
                if (stopped (control))
                    return SendResult::Stopped;

                std::this_thread::sleep_for (busyRetryDelay);
                written = writePiece (data + offset, piece);
            }

            if (*written != SendResult::Sent)
                return *written;

            offset += piece;
        }

        // An empty message would leave the wait for its answer never armed.
        return size > 0 ? SendResult::Sent : SendResult::Failed;
    }

    // The stop that cut the SysEx is still requested, so it holds back neither the pacer
    // nor a busy service: this one byte is bounded by time instead. A port that refuses it
    // has gone, and there is nothing more to do.
    static void endCutSysEx (TransmitPacer* pacer, const WriteEnd& writeEnd)
    {
        if (pacer != nullptr)
            pacer->waitToSend (1); // a third of a millisecond at most

        const auto giveUpAt = std::chrono::steady_clock::now() + endOfferTimeLimit;

        while (writeEnd() == busy && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for (busyRetryDelay);
    }

    static constexpr std::uint8_t sysExStart = 0xf0;
};
