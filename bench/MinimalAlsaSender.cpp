// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for a whole update over the ALSA sequencer: the same 83 requests as the
// updater, each sent at once as one sequencer event and followed by a blocking read of
// the next SysEx that comes back, with no pacing, no reply rules, no window and no time
// limit (the caller sets one). One event, because a receiver's input pool holds a whole
// packet when it is empty, as it is once the receiver has answered; in smaller events
// sent back to back, they can outrun its reading, and the kernel then clears all that
// waits for it (seen: the emulator waiting for the rest of a packet). It is as fast as stop-and-wait over the sequencer gets; scripts/bench --system
// compares the updater with it. Never for a real device: nothing here checks an answer.
//   q5v-minimal-sender <destination client:port> <source client:port>
// Prints "<requests> requests, <bytes> bytes in <seconds> s" and exits 0 when every
// request got a SysEx back.
#include "DeviceFirmData.h"
#include "UpdateMessages.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr std::size_t eventBytes = 16384; // more than any request

bool parseAddress (const char* text, snd_seq_addr_t& address)
{
    int client = 0, port = 0;

    if (std::sscanf (text, "%d:%d", &client, &port) != 2)
        return false;

    address.client = static_cast<unsigned char> (client);
    address.port = static_cast<unsigned char> (port);
    return true;
}

class Sender
{
public:
    bool open (snd_seq_addr_t destination, snd_seq_addr_t source)
    {
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            return false;

        snd_seq_set_client_name (sequencer, "Q5v Minimal Sender");
        port = snd_seq_create_simple_port (sequencer, "Q5v Minimal Sender",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return port >= 0
            && snd_seq_connect_to (sequencer, port, destination.client, destination.port) >= 0
            && snd_seq_connect_from (sequencer, port, source.client, source.port) >= 0
            && snd_midi_event_new (eventBytes, &encoder) >= 0;
    }

    ~Sender()
    {
        if (encoder != nullptr)
            snd_midi_event_free (encoder);

        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    // Sends F0 body F7 and returns the first byte after F0 of the SysEx that comes back.
    int exchange (const unsigned char* body, int length)
    {
        std::vector<unsigned char> message;
        message.reserve (static_cast<std::size_t> (length) + 2);
        message.push_back (0xf0);
        message.insert (message.end(), body, body + length);
        message.push_back (0xf7);
        sentBytes += message.size();

        snd_midi_event_reset_encode (encoder);
        const unsigned char* data = message.data();
        long remaining = static_cast<long> (message.size());

        while (remaining > 0)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            const long consumed = snd_midi_event_encode (encoder, data, remaining, &event);

            if (consumed <= 0)
                return -1;

            data += consumed;
            remaining -= consumed;

            if (event.type == SND_SEQ_EVENT_NONE)
                continue;

            snd_seq_ev_set_source (&event, static_cast<unsigned char> (port));
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);

            // A destination whose input pool is full refuses for now: offer it again.
            int result = 0;

            while ((result = snd_seq_event_output_direct (sequencer, &event)) == -EAGAIN || result == -ENOMEM)
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            if (result < 0)
            {
                std::fprintf (stderr, "q5v-minimal-sender: the sequencer refused an event: %s\n", snd_strerror (result));
                return -1;
            }
        }

        return readSysEx();
    }

    std::size_t bytesSent() const noexcept { return sentBytes; }

private:
    int readSysEx()
    {
        std::vector<unsigned char> reply;

        for (;;)
        {
            snd_seq_event_t* event = nullptr;

            const int result = snd_seq_event_input (sequencer, &event);

            if (result == -ENOSPC) // our own input overran: what was lost is not an answer
                continue;

            if (result < 0 || event == nullptr)
            {
                std::fprintf (stderr, "q5v-minimal-sender: reading the answer failed: %s\n", snd_strerror (result));
                return -1;
            }

            if (event->type != SND_SEQ_EVENT_SYSEX)
                continue;

            const auto* bytes = static_cast<const unsigned char*> (event->data.ext.ptr);
            reply.insert (reply.end(), bytes, bytes + event->data.ext.len);

            if (! reply.empty() && reply.back() == 0xf7)
                return reply.size() > 1 ? reply[1] : -1;
        }
    }

    snd_seq_t* sequencer = nullptr;
    snd_midi_event_t* encoder = nullptr;
    int port = -1;
    std::size_t sentBytes = 0;
};
}

int main (int argc, char** argv)
{
    snd_seq_addr_t destination {}, source {};

    if (argc != 3 || ! parseAddress (argv[1], destination) || ! parseAddress (argv[2], source))
    {
        std::fprintf (stderr, "usage: q5v-minimal-sender <destination client:port> <source client:port>\n");
        return 2;
    }

    Sender sender;

    if (! sender.open (destination, source))
    {
        std::fprintf (stderr, "q5v-minimal-sender: cannot open the sequencer or connect the ports\n");
        return 1;
    }

    const DeviceFirmData firmData;
    const int deviceId = firmData.getDeviceId (0);
    std::vector<unsigned char> body (static_cast<std::size_t> (firmData.getSizeSendbuffer()));
    const auto started = std::chrono::steady_clock::now();
    int requests = 0;

    const auto exchange = [&] (int length)
    {
        ++requests;
        return sender.exchange (body.data(), length) >= 0;
    };

    std::copy (exd_id, exd_id + requestBodyLength, body.begin());
    bool answered = exchange (requestBodyLength)
        && exchange (BuildDeviceRequest (body.data(), exd_versionup, deviceId));

    const auto base = static_cast<std::uint32_t> (firmData.getRomDataAddress());

    for (int offset = 0; answered && offset < firmData.getRomDataSize(); offset += firmData.getPacketSize())
        answered = exchange (BuildCodePacketBody (body.data(), DeviceFirmData::orbekap_bin, base,
                                                  base + static_cast<std::uint32_t> (offset),
                                                  firmData.getPacketSize(), deviceId));

    answered = answered && exchange (BuildDeviceRequest (body.data(), exd_processed, deviceId));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

    std::printf ("%d requests, %zu bytes in %.3f s\n", requests, sender.bytesSent(), took.count());

    if (! answered)
    {
        std::fprintf (stderr, "q5v-minimal-sender: request %d got no SysEx back\n", requests);
        return 1;
    }

    return 0;
}
