// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiOutputPort.h"
#include "TransmitPacer.h"

#include <algorithm>
#include <cstdint>
#include <functional>

/** Hands a message over in pieces of at most maxPieceBytes, each once the pacer lets it go,
    for an output whose MIDI service takes bytes as they come and says nothing of what is
    behind the port. writePiece hands one piece over and says whether the service took it.

    A stop request is seen before each piece, so a stopped send ends between two pieces,
    the rest unsent. lastPieceLeaving is called just before the piece that carries the
    last byte, not after it: the answer may come back before the write returns. Any piece
    the service refuses ends the send as failed; nothing is retried or skipped. */
class PacedPieces final
{
public:
    using WritePiece = std::function<bool (const std::uint8_t* piece, int size)>;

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

            if (! writePiece (data + offset, piece))
                return MidiOutputPort::SendResult::Failed;

            offset += piece;
        }

        // An empty message would leave the wait for its answer never armed.
        return size > 0 ? MidiOutputPort::SendResult::Sent : MidiOutputPort::SendResult::Failed;
    }
};
