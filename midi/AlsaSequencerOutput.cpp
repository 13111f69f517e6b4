// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaSequencerOutput.h"

#include "AlsaSequencerAddress.h"
#include "DinWire.h"
#include "TransmitPacer.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
// Every port is held to the rate of a 5-pin DIN wire, 3125 bytes per second, whatever
// kind of client it belongs to. A kernel client (a hardware or USB-MIDI port, snd-virmidi)
// may have such a wire behind it, with a 4096-byte buffer in front that drops what does
// not fit; a program's port may bridge to a slow link too (Bluetooth, network MIDI). And
// a request that takes this long to leave keeps a late second copy of the previous answer
// from counting as its own: the wait is armed only when its last byte goes.
constexpr double pacedBytesPerSecond = dinWireBytesPerSecond;
// What may go out at once: a quarter of that buffer. A reader draining at the wire rate
// then holds at most this much more than it would behind the wire itself.
constexpr double burstBytes = 1024.0;
// Largest sequencer event; the encoder cuts a longer SysEx into events of this size.
constexpr std::size_t eventBytes = 256;
// How long to wait before offering again an event the destination had no room for.
constexpr auto fullRetryDelay = std::chrono::milliseconds (1);

class AlsaSequencerOutput final : public MidiOutputPort
{
public:
    AlsaSequencerOutput (snd_seq_t* sequencerToUse, int portToUse, int destinationClientToUse,
                         int destinationPortToUse, snd_midi_event_t* encoderToUse)
        : sequencer (sequencerToUse), port (portToUse), destinationClient (destinationClientToUse),
          destinationPort (destinationPortToUse), encoder (encoderToUse),
          pacer (pacedBytesPerSecond, burstBytes)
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
        const auto* data = message.getRawData();
        long remaining = message.getRawDataSize();
        bool lastByteSent = false;

        snd_midi_event_reset_encode (encoder);

        while (remaining > 0)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);

            const long consumed = snd_midi_event_encode (encoder, data, remaining, &event);

            if (consumed <= 0)
                return SendResult::Failed;

            data += consumed;
            remaining -= consumed;

            if (event.type == SND_SEQ_EVENT_NONE)
                continue;

            if (! pacer.waitToSend (static_cast<int> (consumed), control.stopRequested))
                return SendResult::Stopped;

            // The answer to this message can come as soon as its last byte has left.
            if (remaining == 0 && control.lastPieceLeaving)
                control.lastPieceLeaving();

            // To the chosen port alone. Sent to our port's subscribers, it would also go to
            // any monitor connected to us, and one that has stopped reading refuses it once
            // its queue is full, which fails the whole write.
            snd_seq_ev_set_source (&event, static_cast<unsigned char> (port));
            snd_seq_ev_set_dest (&event, static_cast<unsigned char> (destinationClient),
                                 static_cast<unsigned char> (destinationPort));
            snd_seq_ev_set_direct (&event);

            if (const auto result = output (event, control); result != SendResult::Sent)
                return result;

            lastByteSent = remaining == 0;
        }

        // A message that ends inside an unfinished event (a SysEx without its F7) stays in
        // the encoder: it has not been handed over.
        return lastByteSent ? SendResult::Sent : SendResult::Failed;
    }

private:
    // Hands one event to the sequencer. A destination whose input queue is full refuses it
    // for now (the handle does not block, so a stop is still seen): offer it again shortly.
    SendResult output (snd_seq_event_t& event, const SendControl& control)
    {
        for (;;)
        {
            const int result = snd_seq_event_output_direct (sequencer, &event);

            if (result >= 0)
                return SendResult::Sent;

            if (result != -EAGAIN && result != -ENOMEM)
                return SendResult::Failed;

            if (control.stopRequested && control.stopRequested())
                return SendResult::Stopped;

            std::this_thread::sleep_for (fullRetryDelay);
        }
    }

    snd_seq_t* sequencer;
    const int port, destinationClient, destinationPort;
    snd_midi_event_t* encoder;
    TransmitPacer pacer;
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
        || snd_midi_event_new (eventBytes, &encoder) < 0)
    {
        snd_seq_close (sequencer);
        return nullptr;
    }

    snd_midi_event_no_status (encoder, 1); // every event carries its own status byte
    return std::make_unique<AlsaSequencerOutput> (sequencer, port, destinationClient, destinationPort, encoder);
}
