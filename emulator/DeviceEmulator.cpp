// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceEmulator.h"

#include "DeviceReplies.h"

#include <algorithm>
#include <utility>

namespace
{
// Plays the device's side of the conversation: each incoming message is logged, classified by its
// leading bytes, then either ignored with a recorded reason or counted and answered through the
// scheduler. Data packets are also decoded, checked, written to the emulated flash and recorded
// with a verdict, which picks the normal result code. The public methods take the mutex and the
// private helpers rely on it being held already; since it is not recursive, a helper must not call
// a public method.
constexpr std::uint8_t sysExStart = 0xF0;
constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t erasedByte = 0xFF;
constexpr std::size_t requestLength = 6;   // identity, version-up and processed requests

// The size test comes first so that the indexing stays inside the message. Any 7-bit device ID
// passes, which lets receive() report a request meant for another device by its ID.
bool isIdentityRequest (const std::uint8_t* m, std::size_t size)
{
    return size == requestLength && m[1] == 0x7E && m[2] < 0x80 && m[3] == 0x06 && m[4] == 0x01 && m[5] == sysExEnd;
}

// Byte 2 is the device ID the request is for: a device answers its own and the all-call.
bool isForDevice (const std::uint8_t* m, std::uint8_t deviceId)
{
    return m[2] == deviceId || m[2] == allCallDeviceId;
}

// Requires five bytes although it reads only four: receive() takes the command from m[4] straight
// afterwards.
bool isForThisModel (const std::uint8_t* m, std::size_t size)
{
    return size >= 5 && m[1] == deviceManufacturerId && m[3] == deviceModelId;
}

bool isShortRequest (const std::uint8_t* m, std::size_t size)
{
    return size == requestLength && m[2] == 0x00 && m[5] == sysExEnd;
}
}

// deviceId is declared before answers, so it is copied out before the script is moved away.
DeviceEmulator::DeviceEmulator (FaultScript script)
    : deviceId (script.deviceId),
      answers (std::move (script)),
      decoder (deviceModelId),
      flash (flashSize, erasedByte)
{
}

std::vector<OutgoingMessage> DeviceEmulator::receive (const std::uint8_t* message, std::size_t size)
{
    const std::lock_guard<std::mutex> guard (lock);
    messages.push_back ({ { message, message + size }, std::chrono::steady_clock::now() });

    if (size == 0 || message[0] != sysExStart)
        return ignore ("not a SysEx message");

    // Tested before the model check, which would turn these requests away: their second byte is
    // 0x7E, not the manufacturer ID.
    if (isIdentityRequest (message, size))
    {
        if (! isForDevice (message, deviceId))
            return ignore ("an identity request for device " + std::to_string (message[2]));

        return answerRequest (DeviceStep::Identify, message, size);
    }

    if (! isForThisModel (message, size))
        return ignore ("a SysEx message not for this model");

    const auto command = message[4];

    // No length or end check here: a cut-off packet still has to be counted, recorded and answered
    // with a failure code.
    if (command == commandOf (DeviceStep::Packet))
        return receivePacket (message, size);

    if (command == commandOf (DeviceStep::VersionUp) && isShortRequest (message, size))
    {
        // The erase does not depend on the answer, so it happens even when the script makes the
        // device report a failure or stay silent.
        startUpdate();
        return answerRequest (DeviceStep::VersionUp, message, size);
    }

    if (command == commandOf (DeviceStep::Processed) && isShortRequest (message, size))
    {
        processed = true;
        return answerRequest (DeviceStep::Processed, message, size);
    }

    return ignore ("unknown or malformed request, command " + std::to_string (command));
}

std::vector<OutgoingMessage> DeviceEmulator::answerRequest (DeviceStep step, const std::uint8_t* message, std::size_t size)
{
    ++requestCounts[static_cast<std::size_t> (step)];
    return answers.schedule (step, -1, ScriptedAnswer {}, message, size);
}

std::vector<OutgoingMessage> DeviceEmulator::receivePacket (const std::uint8_t* message, std::size_t size)
{
    ++requestCounts[static_cast<std::size_t> (DeviceStep::Packet)];
    const auto packet = decoder.decode (message, size);
    const auto verdict = place (packet);
    // Recorded before the index is worked out, so records.size() - 1 is this packet's own
    // position. With a readable address, 0xA2000 gives (0xA2000 - 0xA0000) / 4096 = 2.
    records.push_back ({ packet.address, packet.size, verdict });

    if (verdict == PacketVerdict::Accepted)
        ++acceptedInThisUpdate;

    // Faults name packets by where they go, so that a resent packet keeps its number;
    // a packet without a readable address is numbered by its place in the stream.
    const int index = packet.addressKnown && packet.address >= flashBase
                          ? static_cast<int> ((packet.address - flashBase) / packetSize)
                          : static_cast<int> (records.size() - 1);

    ScriptedAnswer answer;
    answer.code = verdict == PacketVerdict::Accepted ? 0x00 : 0xFF;

    return answers.schedule (DeviceStep::Packet, index, answer, message, size);
}

// Only the last path changes flash and nextAddress, so a rejected packet can be sent again.
// Repeating an accepted one is out of order, because nextAddress has moved on.
PacketVerdict DeviceEmulator::place (const DecodedPacket& packet)
{
    if (packet.verdict != PacketVerdict::Accepted)
    {
        problem = packet.problem;
        return packet.verdict;
    }

    // 64-bit sums keep a high address from wrapping: 0xFFFFF000 + 4096 would become 0 in 32 bits
    // and pass the upper limit.
    const std::uint64_t start = packet.address;
    const std::uint64_t end = start + static_cast<std::uint64_t> (packet.size);

    // end is exclusive: 4096 bytes at 0xEF000 end at 0xF0000, exactly the limit, and fit.
    if (start < flashBase || end > flashBase + flashSize)
    {
        problem = "data packet: " + std::to_string (packet.size) + " bytes at " + std::to_string (start)
                + " fall outside the flash";
        return PacketVerdict::OutOfRange;
    }

    if (packet.address != nextAddress)
    {
        problem = "data packet: address " + std::to_string (start) + " where " + std::to_string (nextAddress)
                + " was due";
        return PacketVerdict::OutOfOrder;
    }

    std::copy (packet.data.begin(), packet.data.end(), flash.begin() + static_cast<std::ptrdiff_t> (start - flashBase));
    nextAddress = static_cast<std::uint32_t> (end);
    return PacketVerdict::Accepted;
}

std::vector<OutgoingMessage> DeviceEmulator::ignore (std::string why)
{
    problem = std::move (why);
    return {};
}

// Records, request counts and the last problem are kept across updates.
void DeviceEmulator::startUpdate()
{
    std::fill (flash.begin(), flash.end(), erasedByte);
    nextAddress = flashBase;
    processed = false;
    acceptedInThisUpdate = 0;
}

bool DeviceEmulator::flashEquals (const std::uint8_t* image, std::size_t size) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Comparing sizes first keeps std::equal from reading past a shorter image.
    return size == flash.size() && std::equal (flash.begin(), flash.end(), image);
}

bool DeviceEmulator::processedReceived() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return processed;
}

std::vector<SeenMessage> DeviceEmulator::seen() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return messages;
}

std::vector<PacketRecord> DeviceEmulator::packets() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return records;
}

int DeviceEmulator::packetsAccepted() const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto isAccepted = [] (const PacketRecord& r) { return r.verdict == PacketVerdict::Accepted; };
    return static_cast<int> (std::count_if (records.begin(), records.end(), isAccepted));
}

int DeviceEmulator::packetsAcceptedInThisUpdate() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return acceptedInThisUpdate;
}

int DeviceEmulator::requestsReceived (DeviceStep step) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requestCounts[static_cast<std::size_t> (step)];
}

std::string DeviceEmulator::lastProblem() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return problem;
}
