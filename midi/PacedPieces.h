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
    piece the service refuses ends the send as failed; nothing is skipped. */
class PacedPieces final
{
public:
    /** What a write made of one piece: how the send goes on, or empty (busy): the service had
        no room, and the same piece is offered again. A write that took part of it before it
        was refused keeps its place itself and goes on from there. */
    using PieceWritten = std::optional<MidiOutputPort::SendResult>;
    using WritePiece = std::function<PieceWritten (const std::uint8_t* piece, int size)>;

    static constexpr std::nullopt_t busy = std::nullopt;

    /** How long a busy service is left alone before the piece is offered again. */
    static constexpr auto busyRetryDelay = std::chrono::milliseconds (1);

    /** Sends data held to pacer's rate: for an output whose service takes bytes as they come
        and says nothing of what is behind the port. */
    static MidiOutputPort::SendResult send (const std::uint8_t* data, int size, int maxPieceBytes,
                                            TransmitPacer& pacer, const SendControl& control,
                                            const WritePiece& writePiece)
    {
        return sendHeldBy (&pacer, data, size, maxPieceBytes, control, writePiece);
    }

    /** Sends data with nothing holding the pieces back but the writes: for an output whose
        write takes each piece's own time, as a wire does. */
    static MidiOutputPort::SendResult sendUnpaced (const std::uint8_t* data, int size, int maxPieceBytes,
                                                   const SendControl& control, const WritePiece& writePiece)
    {
        return sendHeldBy (nullptr, data, size, maxPieceBytes, control, writePiece);
    }

private:
    static bool stopped (const SendControl& control)
    {
        return control.stopRequested && control.stopRequested();
    }

    static MidiOutputPort::SendResult sendHeldBy (TransmitPacer* pacer, const std::uint8_t* data, int size,
                                                  int maxPieceBytes, const SendControl& control,
                                                  const WritePiece& writePiece)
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
};
