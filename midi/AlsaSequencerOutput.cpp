// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaSequencerOutput.h"

#include "AlsaSequencerAddress.h"
#include "DinWire.h"
#include "PacedPieces.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace
{
// Every port is held to the rate of a 5-pin DIN wire (DinWire.h), whatever kind of client
// it belongs to. A kernel client (a hardware or USB-MIDI port, snd-virmidi) may have such a
// wire behind it, with a 4096-byte buffer in front that drops what does not fit; a
// program's port may bridge to a slow link too.

class AlsaSequencerOutput final : public MidiOutputPort
{
public:
    AlsaSequencerOutput (snd_seq_t* sequencerToUse, int portToUse, int destinationClientToUse,
                         int destinationPortToUse, snd_midi_event_t* encoderToUse)
        : sequencer (sequencerToUse), port (portToUse), destinationClient (destinationClientToUse),
          destinationPort (destinationPortToUse), encoder (encoderToUse),
          pacer (dinWireBytesPerSecond, dinWireBurstBytes)
    {
    }

    ~AlsaSequencerOutput() override
    {
        snd_midi_event_free (encoder);
        snd_seq_close (sequencer);
    }

    // Called on the sending thread; blocks while the pacing holds bytes back or the
    // destination has no room, and returns within a few milliseconds of a stop request.
    SendResult sendMessageBlocking (const juce::MidiMessage& message, const SendControl& control) override
    {
        snd_midi_event_reset_encode (encoder);
        pieceRead = 0;
        eventWaiting = false;
        eventOpen = false;

        const auto result = PacedPieces::send (message.getRawData(), message.getRawDataSize(), dinWirePieceBytes,
                                               pacer, control,
                                               [this] (const std::uint8_t* piece, int size) { return writePiece (piece, size); },
                                               [this] { return writeSysExEnd(); });

        // A message that ends inside an unfinished event (a SysEx without its F7) stays in
        // the encoder: it has not been handed over.
        return result == SendResult::Sent && eventOpen ? SendResult::Failed : result;
    }

private:
    // Hands one piece to the sequencer as events: a SysEx piece is one event, since the
    // encoder cuts a SysEx into events of a piece's size. When the destination has no room
    // for an event, the piece is busy, and its next offer goes on from that event: the
    // encoder has read it already and must not read it twice.
    PacedPieces::PieceWritten writePiece (const std::uint8_t* piece, int size)
    {
        for (;;)
        {
            if (! eventWaiting)
            {
                if (pieceRead == size)
                {
                    pieceRead = 0;
                    return SendResult::Sent;
                }

                snd_seq_ev_clear (&event);
                const long consumed = snd_midi_event_encode (encoder, piece + pieceRead, size - pieceRead, &event);

                if (consumed <= 0)
                    return SendResult::Failed;

                pieceRead += static_cast<int> (consumed);
                eventOpen = event.type == SND_SEQ_EVENT_NONE;

                if (eventOpen)
                    continue;

                address (event);
                eventWaiting = true;
            }

            const auto written = outcomeOf (snd_seq_event_output_direct (sequencer, &event));

            if (written != SendResult::Sent)
                return written;

            eventWaiting = false;
        }
    }

    // An F7 alone ends a SysEx that was cut, as its own SysEx event: the encoder makes none
    // of an F7 outside a SysEx it has begun, and what it holds of the cut one, like an
    // event the destination has not taken, is not to go.
    PacedPieces::PieceWritten writeSysExEnd()
    {
        snd_midi_event_reset_encode (encoder);
        pieceRead = 0;
        eventWaiting = false;
        eventOpen = false;

        snd_seq_event_t end {};
        snd_seq_ev_clear (&end);
        end.type = SND_SEQ_EVENT_SYSEX; // as snd_seq_ev_set_sysex, whose flag mask -Wsign-conversion refuses
        end.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        end.data.ext.len = 1;
        end.data.ext.ptr = &sysExEnd;
        address (end);
        return outcomeOf (snd_seq_event_output_direct (sequencer, &end));
    }

    // A destination whose input queue is full refuses an event for now (the handle does
    // not block, so a stop is still seen): the event is busy. Any other refusal fails.
    static PacedPieces::PieceWritten outcomeOf (int outputResult)
    {
        if (outputResult == -EAGAIN || outputResult == -ENOMEM)
            return PacedPieces::busy;

        return outputResult < 0 ? SendResult::Failed : SendResult::Sent;
    }

    // To the chosen port alone. Sent to our port's subscribers, it would also go to any
    // monitor connected to us, and one that has stopped reading refuses it once its queue
    // is full, which fails the whole write.
    void address (snd_seq_event_t& e) const
    {
        snd_seq_ev_set_source (&e, static_cast<unsigned char> (port));
        snd_seq_ev_set_dest (&e, static_cast<unsigned char> (destinationClient),
                             static_cast<unsigned char> (destinationPort));
        snd_seq_ev_set_direct (&e);
    }

    snd_seq_t* sequencer;
    const int port, destinationClient, destinationPort;
    snd_midi_event_t* encoder;
    TransmitPacer pacer;

    // The piece being written: how much of it the encoder has read, the event it made that
    // the destination has not taken yet, and whether the encoder holds an unfinished one.
    int pieceRead = 0;
    bool eventWaiting = false, eventOpen = false;
    snd_seq_event_t event {};

    std::uint8_t sysExEnd = 0xf7; // not const: the event's data pointer is not
};
}

std::unique_ptr<MidiOutputPort> OpenAlsaSequencerOutput (const juce::String& identifier, const juce::String& clientName)
{
    int destinationClient = 0, destinationPort = 0;

    if (! ParseSequencerAddress (identifier, destinationClient, destinationPort))
        return nullptr;

    snd_seq_t* sequencer = nullptr;

    // Non-blocking, so that a send waiting for room can still be stopped.
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return nullptr;

    snd_seq_set_client_name (sequencer, clientName.toRawUTF8());

    const int port = snd_seq_create_simple_port (sequencer, clientName.toRawUTF8(),
                                                 SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* encoder = nullptr;

    // Events go to the destination directly, but the connection stays: it fails when the
    // destination has gone, and the kernel's own ports (a hardware port's bridge,
    // snd-virmidi) open their device only while something is connected to them, and
    // ignore events that reach them otherwise.
    if (port < 0 || snd_seq_connect_to (sequencer, port, destinationClient, destinationPort) < 0
        || snd_midi_event_new (static_cast<std::size_t> (dinWirePieceBytes), &encoder) < 0)
    {
        snd_seq_close (sequencer);
        return nullptr;
    }

    snd_midi_event_no_status (encoder, 1); // every event carries its own status byte
    return std::make_unique<AlsaSequencerOutput> (sequencer, port, destinationClient, destinationPort, encoder);
}
