// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceEndpoint.h"

#include <cstdio>

DeviceEndpoint::DeviceEndpoint (FaultScript script)
    : revision (script.softwareRevision.begin(), script.softwareRevision.end()),
      emulator (std::move (script))
{
}

void DeviceEndpoint::startSending (ByteSink sink)
{
    answers = std::make_unique<TimedDelivery<Bytes>> ([sink = std::move (sink)] (Bytes& bytes) { sink (bytes); });
}

void DeviceEndpoint::receive (const std::uint8_t* data, std::size_t size)
{
    const auto received = TimedDelivery<Bytes>::Clock::now();
    const auto packetsBefore = emulator.packets().size();
    const auto requestsBefore = requestCounts();
    const auto outputs = emulator.receive (data, size);
    reportRequests (requestsBefore);
    reportPackets (packetsBefore);

    for (const auto& out : outputs)
        answers->post (TimedDelivery<Bytes>::later (received, out.delayMs), out.bytes);

    if (emulator.processedReceived())
        processedAnswered = true;
}

DeviceEndpoint::RequestCounts DeviceEndpoint::requestCounts() const
{
    return { emulator.requestsReceived (DeviceStep::Identify), emulator.requestsReceived (DeviceStep::VersionUp),
             emulator.requestsReceived (DeviceStep::Processed) };
}

// One line per request, so that a test reading this output can tell how far an updater
// went, and above all whether a version-up request ever reached the device.
void DeviceEndpoint::reportRequests (const RequestCounts& before)
{
    const auto now = requestCounts();

    if (now.identify > before.identify)
        std::printf ("identity request received (software revision %s)\n", revision.c_str());

    if (now.versionUp > before.versionUp)
        std::printf ("version-up request received; flash erased\n");

    if (now.processed > before.processed)
        std::printf ("processed request received\n");
}

void DeviceEndpoint::reportPackets (std::size_t packetsBefore)
{
    const auto packets = emulator.packets();

    for (auto i = packetsBefore; i < packets.size(); ++i)
    {
        const auto& packet = packets[i];

        if (packet.verdict == PacketVerdict::Accepted)
        {
            std::printf ("packet %d/80 at 0x%05X accepted\n", emulator.packetsAcceptedInThisUpdate(), (unsigned) packet.address);
        }
        else
        {
            std::printf ("packet at 0x%05X REJECTED: %s\n", (unsigned) packet.address, emulator.lastProblem().c_str());
            badPacket = true;
        }
    }

    std::fflush (stdout);
}
