// SPDX-License-Identifier: GPL-3.0-or-later
#include "RawMidiEndpoint.h"

#include "../../midi/DinWire.h"
#include "../../midi/TransmitPacer.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int readBytes = 16;
// Credit the reader may save up: a wire drains without pause, but the reader sleeps
// between reads and wakes late, by a millisecond or more in a VM. With no more credit
// than one read, each late wake-up would lose time for good and drain slower than the
// wire; 64 bytes (20 ms) absorbs them and is still nothing against the 4096-byte buffer.
constexpr int lateWakeUpBytes = 64;
}

RawMidiEndpoint::RawMidiEndpoint (FaultScript script, bool readAtFullSpeed)
    : DeviceEndpoint (std::move (script)),
      fullSpeed (readAtFullSpeed),
      parser ([this] (const std::uint8_t* data, std::size_t size) { receive (data, size); })
{
}

bool RawMidiEndpoint::open (const std::string& path)
{
    fd = ::open (path.c_str(), O_RDWR | O_NONBLOCK);

    if (fd < 0)
        return false;

    startSending ([this] (const Bytes& bytes) { writeAll (bytes); });
    reader = std::thread ([this] { readLoop(); });
    return true;
}

void RawMidiEndpoint::close()
{
    quitting = true;

    if (reader.joinable())
        reader.join();

    stopSending();

    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

void RawMidiEndpoint::readLoop()
{
    TransmitPacer pace (dinWireBytesPerSecond, lateWakeUpBytes);
    std::uint8_t chunk[readBytes];

    while (! quitting)
    {
        const auto got = ::read (fd, chunk, sizeof (chunk));

        if (got <= 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }

        for (ssize_t i = 0; i < got; ++i)
            parser.take (chunk[i]);

        if (! fullSpeed)
            pace.waitToSend (static_cast<int> (got));
    }
}

void RawMidiEndpoint::writeAll (const Bytes& bytes)
{
    std::size_t done = 0;

    while (done < bytes.size() && fd >= 0)
    {
        const auto wrote = ::write (fd, bytes.data() + done, bytes.size() - done);

        if (wrote > 0)
            done += static_cast<std::size_t> (wrote);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
