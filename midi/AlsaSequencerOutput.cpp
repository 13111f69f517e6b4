#include "AlsaSequencerOutput.h"

#include "TransmitPacer.h"

#include <alsa/asoundlib.h>

namespace
{
// A 5-pin DIN wire carries 3125 bytes per second; stay a little below it so the bridge's
// 4096-byte buffer drains faster than it fills.
constexpr double pacedBytesPerSecond = 3000.0;
// What may go out at once: a quarter of that buffer, so it never comes close to full.
constexpr double burstBytes = 1024.0;
// Largest sequencer event; the encoder cuts a longer SysEx into events of this size.
constexpr std::size_t eventBytes = 256;

class AlsaSequencerOutput final : public MidiOutputPort
{
public:
    AlsaSequencerOutput (snd_seq_t* sequencerToUse, int portToUse, snd_midi_event_t* encoderToUse)
        : sequencer (sequencerToUse), port (portToUse), encoder (encoderToUse),
          pacer (pacedBytesPerSecond, burstBytes)
    {
    }

    ~AlsaSequencerOutput() override
    {
        snd_seq_drain_output (sequencer);
        snd_midi_event_free (encoder);
        snd_seq_close (sequencer);
    }

    // Called on the sending thread; blocks while the pacing holds bytes back.
    SendResult sendMessageNow (const juce::MidiMessage& message, const SendControl& control) override
    {
        const auto* data = message.getRawData();
        long remaining = message.getRawDataSize();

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

            pacer.waitToSend (static_cast<int> (consumed));

            if (remaining == 0 && control.lastPieceLeaving)
                control.lastPieceLeaving();

            snd_seq_ev_set_source (&event, static_cast<unsigned char> (port));
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);

            // A blocking handle: when the sequencer's pool is full this waits instead of dropping.
            if (snd_seq_event_output_direct (sequencer, &event) < 0)
                return SendResult::Failed;
        }

        return SendResult::Sent;
    }

private:
    snd_seq_t* sequencer;
    const int port;
    snd_midi_event_t* encoder;
    TransmitPacer pacer;
};

bool parseIdentifier (const juce::String& identifier, int& client, int& port)
{
    const auto parts = juce::StringArray::fromTokens (identifier, "-", "");

    if (parts.size() != 2 || ! parts[0].containsOnly ("0123456789") || ! parts[1].containsOnly ("0123456789")
        || parts[0].isEmpty() || parts[1].isEmpty())
        return false;

    client = parts[0].getIntValue();
    port = parts[1].getIntValue();
    return true;
}
}

std::unique_ptr<MidiOutputPort> OpenAlsaSequencerOutput (const juce::String& identifier, const juce::String& clientName)
{
    int destinationClient = 0, destinationPort = 0;

    if (! parseIdentifier (identifier, destinationClient, destinationPort))
        return nullptr;

    snd_seq_t* sequencer = nullptr;

    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return nullptr;

    snd_seq_set_client_name (sequencer, clientName.toRawUTF8());

    const int port = snd_seq_create_simple_port (sequencer, clientName.toRawUTF8(),
                                                 SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* encoder = nullptr;

    if (port < 0 || snd_seq_connect_to (sequencer, port, destinationClient, destinationPort) < 0
        || snd_midi_event_new (eventBytes, &encoder) < 0)
    {
        snd_seq_close (sequencer);
        return nullptr;
    }

    snd_midi_event_no_status (encoder, 1); // every event carries its own status byte
    return std::make_unique<AlsaSequencerOutput> (sequencer, port, encoder);
}
