// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiOutputPort.h"
#include "TransmitPacer.h"

#include <algorithm>
#include <cstdint>
#include <functional>

/** Hands a message over in pieces of at most maxPieceBytes, each once the pacer lets it go,
    for an output whose MIDI service takes bytes as they come and says nothing of what is
    behind the port. writePiece hands one piece over and says how that went: Sent, Failed
    when the service refused it, or Stopped when a stop request ended its wait.

    A stop request is seen before each piece, so a stopped send ends between two pieces
    (or inside the write, if it waits), the rest unsent. lastPieceLeaving is called just
    before the piece that carries the last byte, not after it: the answer may come back
    before the write returns. Any piece the service refuses ends the send as failed;
    nothing is retried or skipped. */
class PacedPieces final
{
public:
    using WritePiece = std::function<MidiOutputPort::SendResult (const std::uint8_t* piece, int size)>;

    static MidiOutputPort::SendResult send (const std::uint8_t* data, int size, int maxPieceBytes,
                                            TransmitPacer& pacer, const SendControl& control,
                                            const WritePiece& writePiece)
    {
        for (int offset = 0; offset < size;)
        {
            const int piece = std::min (maxPieceBytes, size - offset);

            if (! pacer.waitToSend (piece, control.stopRequested))
                return MidiOutputPort::SendResult::Stopped;

            if (offset + piece == size && control.lastPieceLeaving)
                control.lastPieceLeaving();

            if (const auto written = writePiece (data + offset, piece); written != MidiOutputPort::SendResult::Sent)
                return written;

            offset += piece;
        }

        // An empty message would leave the wait for its answer never armed.
        return size > 0 ? MidiOutputPort::SendResult::Sent : MidiOutputPort::SendResult::Failed;
    }
};
