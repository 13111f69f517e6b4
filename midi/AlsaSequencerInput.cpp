// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaSequencerInput.h"

#include "AlsaSequencerAddress.h"
#include "MidiByteParser.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace
{
// The most events the kernel lets one client queue for reading (SNDRV_SEQ_MAX_CLIENT_EVENTS);
// a client gets 200 unless it asks. A larger request is ignored, not refused.
constexpr int largestInputQueue = 2000;
// How long the reader sleeps in poll() before it looks for a stop request.
constexpr int stopCheckMs = 20;
// Room for one short message decoded from an event; a SysEx is read from the event itself.
constexpr std::size_t shortMessageBytes = 16;

class AlsaSequencerInput final : public MidiInputPort
{
public:
    AlsaSequencerInput (snd_seq_t* sequencerToUse, snd_seq_addr_t sourceToUse, snd_midi_event_t* decoderToUse,
                        MidiInputPortCallback& callbackToUse)
        : sequencer (sequencerToUse), source (sourceToUse), decoder (decoderToUse), callback (callbackToUse),
          parser ([this] (const std::uint8_t* data, std::size_t size) { hold (data, size); },
                  MidiByteParser::CutSysEx::Drop)
    {
    }

    ~AlsaSequencerInput() override
    {
        stop();
        snd_midi_event_free (decoder);
        snd_seq_close (sequencer);
    }

    void start() override
    {
        if (reader.joinable())
            return;

        quitting = false;
        reader = std::thread ([this] { readLoop(); });
    }

    void stop() override
    {
        quitting = true;

        if (reader.joinable())
            reader.join();
    }

private:
    void readLoop()
    {
        std::vector<pollfd> descriptors (static_cast<std::size_t> (snd_seq_poll_descriptors_count (sequencer, POLLIN)));
        snd_seq_poll_descriptors (sequencer, descriptors.data(), static_cast<unsigned int> (descriptors.size()), POLLIN);

        while (! quitting)
            if (poll (descriptors.data(), descriptors.size(), stopCheckMs) > 0)
                drain();
    }

    // Reads until the queue is empty. The kernel reports an overflow (ENOSPC) on the first
    // read from it after the overflow, having dropped what was queued, and alsa-lib reads
    // from it only once its own buffer is empty. So what came before a read that the
    // kernel answers without ENOSPC arrived with nothing lost in between: only then is it
    // handed on. A message of several events that lost one would otherwise look whole.
    void drain()
    {
        while (! quitting)
        {
            const bool readsTheKernel = snd_seq_event_input_pending (sequencer, 0) == 0;
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input (sequencer, &event);

            if (result == -ENOSPC)
            {
                dropWhatWasLost();
                continue;
            }

            if (readsTheKernel && (result >= 0 || result == -EAGAIN))
                handOnWhatIsHeld();

            if (result < 0)
                return;

            take (*event);
        }
    }

    void take (const snd_seq_event_t& event)
    {
        // Anyone may send to a port directly; only what the chosen port sends can be an answer.
        if (event.source.client != source.client || event.source.port != source.port)
            return;

        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            const auto* data = static_cast<const std::uint8_t*> (event.data.ext.ptr);

            for (unsigned int i = 0; i < event.data.ext.len; ++i)
                parser.take (data[i]);

            return;
        }

        unsigned char bytes[shortMessageBytes];
        snd_midi_event_reset_decode (decoder);
        const long size = snd_midi_event_decode (decoder, bytes, sizeof (bytes), &event);

        // Events that are no MIDI message decode to nothing.
        for (long i = 0; i < size; ++i)
            parser.take (bytes[i]);
    }

    void hold (const std::uint8_t* data, std::size_t size)
    {
        held.emplace_back (data, static_cast<int> (size), 0.0);
    }

    void handOnWhatIsHeld()
    {
        for (const auto& message : held)
            callback.handleIncomingMidiMessage (this, message);

        held.clear();
    }

    void dropWhatWasLost()
    {
        held.clear();
        parser.reset();
        callback.handleMessagesLost (this);
    }

    snd_seq_t* const sequencer;
    const snd_seq_addr_t source;
    snd_midi_event_t* const decoder;
    MidiInputPortCallback& callback;
    std::atomic<bool> quitting { false };

    // Reader thread only.
    MidiByteParser parser;
    std::vector<juce::MidiMessage> held;

    std::thread reader;
};

// Asks for the largest queue; an older or newer kernel may grant less, which is still
// the most it allows. alsa-lib's own buffer then takes the whole queue in one read, so
// the largest SysEx that fits the queue fits the buffer.
void useLargestQueue (snd_seq_t* sequencer)
{
    snd_seq_set_client_pool_input (sequencer, largestInputQueue);

    snd_seq_client_pool_t* pool = nullptr;
    snd_seq_client_pool_alloca (&pool);
    const auto granted = snd_seq_get_client_pool (sequencer, pool) >= 0 ? snd_seq_client_pool_get_input_pool (pool)
                                                                        : std::size_t (largestInputQueue);
    snd_seq_set_input_buffer_size (sequencer, (granted + 1) * sizeof (snd_seq_event_t));
}
}

std::unique_ptr<MidiInputPort> OpenAlsaSequencerInput (const juce::String& identifier, const juce::String& clientName,
                                                       MidiInputPortCallback& callback)
{
    int sourceClient = 0, sourcePort = 0;

    if (! ParseSequencerAddress (identifier, sourceClient, sourcePort))
        return nullptr;

    snd_seq_t* sequencer = nullptr;

    // Non-blocking: the reader drains until the kernel has nothing more, then polls.
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        return nullptr;

    snd_seq_set_client_name (sequencer, clientName.toRawUTF8());
    useLargestQueue (sequencer);

    // Nobody else can subscribe to the updater's input.
    const int port = snd_seq_create_simple_port (sequencer, clientName.toRawUTF8(), SND_SEQ_PORT_CAP_WRITE,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* decoder = nullptr;

    if (port < 0 || snd_seq_connect_from (sequencer, port, sourceClient, sourcePort) < 0
        || snd_midi_event_new (shortMessageBytes, &decoder) < 0)
    {
        snd_seq_close (sequencer);
        return nullptr;
    }

    snd_midi_event_no_status (decoder, 1); // every message with its own status byte
    snd_seq_addr_t source;
    source.client = static_cast<unsigned char> (sourceClient);
    source.port = static_cast<unsigned char> (sourcePort);
    return std::make_unique<AlsaSequencerInput> (sequencer, source, decoder, callback);
}
