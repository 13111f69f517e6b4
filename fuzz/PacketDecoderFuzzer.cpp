// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated device's packet decoder, and the device as a whole, on arbitrary messages.
// The first byte chooses how the rest is used:
//   bit 0  every message starts with a data packet's header, F0 52 00 4B 02, so that
//          random bytes get past the first check
//   bit 1  the rest describes a packet that the updater's own builder makes (packet
//          index, a byte to damage, the payload), so that inputs reach the CRC check and
//          the flash with a valid CRC
//   bit 2  with bit 1: damage the byte
//   bit 3  the device sends every kind of noise before its answers
//   bit 4  the device takes its time (DIN pacing, flash writes)
// Otherwise the rest is split after every F7 into the messages the device receives in turn.
#include "FuzzCheck.h"

#include "DeviceEmulator.h"
#include "PacketDecoder.h"
#include "UpdateMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t headerBit = 0x01;
constexpr std::uint8_t buildBit = 0x02;
constexpr std::uint8_t damageBit = 0x04;
constexpr std::uint8_t noisyBit = 0x08;
constexpr std::uint8_t slowBit = 0x10;

constexpr std::uint8_t sysExStart = 0xF0;
constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t model = 0x4B;
constexpr int packetCount = 80;
constexpr int largestSize = 16383;   // what two 7-bit size groups can say
constexpr std::size_t builtFieldsLength = 4;

const Bytes packetHeader { sysExStart, 0x52, 0x00, model, 0x02 };
const Bytes versionUpRequest { sysExStart, 0x52, 0x00, model, 0x01, sysExEnd };

const PacketDecoder decoder (model);

FaultScript scriptFor (std::uint8_t mode)
{
    FaultScript script;

    if ((mode & noisyBit) != 0)
    {
        auto& noise = script.noise;
        noise.notes = noise.clock = noise.activeSensing = noise.foreignSysEx = true;
        noise.shortSysEx = noise.echo = noise.otherPort = true;
        noise.burst = 2;
    }

    if ((mode & slowBit) != 0)
    {
        script.dinPacing = true;
        script.flashWriteMs = 20.0;
        script.replyDelayMs = 1.0;
    }

    return script;
}

bool isDataPacketForThisModel (const Bytes& m)
{
    return m.size() >= packetHeader.size() && m[0] == sysExStart && m[1] == 0x52 && m[3] == model && m[4] == 0x02;
}

Bytes framedPacket (const std::uint8_t* payload, int size, std::uint32_t address)
{
    Bytes message (static_cast<size_t> (CodePacketBodyLength (size)) + 2);
    message.front() = sysExStart;
    const int bodyLength = BuildCodePacketBody (message.data() + 1, payload, address, address, size, model);
    FUZZ_CHECK (bodyLength == CodePacketBodyLength (size));
    message.back() = sysExEnd;
    return message;
}

// The decoder accepts only what the updater's builder would have made of the same data at
// the same address, byte for byte; whatever it turns down it explains and keeps nothing of.
DecodedPacket decodeChecked (const Bytes& message)
{
    // An exact copy on the heap, so that AddressSanitizer sees a read past the end.
    const Bytes exact (message);
    auto packet = decoder.decode (exact.data(), exact.size());

    const bool hasHeader = message.size() >= packetHeader.size()
                           && std::equal (packetHeader.begin(), packetHeader.end(), message.begin());
    FUZZ_CHECK (hasHeader == (packet.verdict != PacketVerdict::BadHeader));

    if (packet.verdict == PacketVerdict::Accepted)
    {
        FUZZ_CHECK (packet.problem.empty());
        FUZZ_CHECK (packet.addressKnown);
        FUZZ_CHECK (packet.size > 0 && packet.size <= largestSize);
        FUZZ_CHECK (packet.data.size() == static_cast<size_t> (packet.size));
        FUZZ_CHECK (framedPacket (packet.data.data(), packet.size, packet.address) == message);
    }
    else
    {
        FUZZ_CHECK (packet.problem.rfind ("data packet: ", 0) == 0);
        FUZZ_CHECK (packet.data.empty());
    }

    return packet;
}

void checkOutputs (const std::vector<OutgoingMessage>& outputs, std::uint8_t mode)
{
    double previousMs = 0.0;

    for (const auto& output : outputs)
    {
        FUZZ_CHECK (! output.bytes.empty());
        FUZZ_CHECK (output.delayMs >= previousMs);
        FUZZ_CHECK (! output.viaOtherPort || (mode & noisyBit) != 0);
        previousMs = output.delayMs;
    }
}

/** The emulated device and what it must have recorded: every message it received, in
    order, and a record for each data packet for it, whose verdict its answer told. The
    records are compared once at the end, as reading them copies them all. */
class CheckedDevice
{
public:
    explicit CheckedDevice (std::uint8_t modeToUse)
        : mode (modeToUse), device (scriptFor (modeToUse))
    {
    }

    /** The device answers a data packet for it with one result, last of what it sends,
        and stays silent on anything that is not SysEx. */
    void send (const Bytes& message, const DecodedPacket& decoded)
    {
        const auto outputs = device.receive (message.data(), message.size());
        sent.push_back (message);
        checkOutputs (outputs, mode);

        if (message.empty() || message.front() != sysExStart)
            FUZZ_CHECK (outputs.empty());

        if (! isDataPacketForThisModel (message))
            return;

        FUZZ_CHECK (! outputs.empty());
        const auto& answer = outputs.back().bytes;
        FUZZ_CHECK (answer.size() == packetHeader.size() + 2);
        FUZZ_CHECK (std::equal (packetHeader.begin(), packetHeader.end(), answer.begin()) && answer.back() == sysExEnd);
        FUZZ_CHECK (answer[5] == 0x00 || answer[5] == 0xFF);
        packetsSent.push_back ({ decoded.verdict, answer[5] == 0x00 });
    }

    /** Only a packet the device answered with success is stored, and one that our decoder
        turns down the device turns down for the same reason. */
    void checkRecords() const
    {
        const auto seen = device.seen();
        FUZZ_CHECK (seen.size() == sent.size());

        for (size_t i = 0; i < seen.size(); ++i)
            FUZZ_CHECK (seen[i].bytes == sent[i]);

        const auto records = device.packets();
        FUZZ_CHECK (records.size() == packetsSent.size());
        int stored = 0;

        for (size_t i = 0; i < records.size(); ++i)
        {
            const bool accepted = records[i].verdict == PacketVerdict::Accepted;
            FUZZ_CHECK (accepted == packetsSent[i].acknowledged);

            if (packetsSent[i].decoded != PacketVerdict::Accepted)
                FUZZ_CHECK (records[i].verdict == packetsSent[i].decoded);

            stored += accepted ? 1 : 0;
        }

        FUZZ_CHECK (device.packetsAccepted() == stored);
    }

    const DeviceEmulator& emulator() const { return device; }

private:
    struct SentPacket
    {
        PacketVerdict decoded;
        bool acknowledged;
    };

    const std::uint8_t mode;
    DeviceEmulator device;
    std::vector<Bytes> sent;
    std::vector<SentPacket> packetsSent;
};

std::vector<Bytes> splitAfterEachEnd (const std::uint8_t* data, std::size_t size, bool withHeader)
{
    std::vector<Bytes> messages;
    Bytes current;

    const auto startMessage = [&] { current = withHeader ? packetHeader : Bytes {}; };
    startMessage();

    for (std::size_t i = 0; i < size; ++i)
    {
        current.push_back (data[i]);

        if (data[i] == sysExEnd)
        {
            messages.push_back (current);
            startMessage();
        }
    }

    if (current.size() > (withHeader ? packetHeader.size() : 0))
        messages.push_back (current);

    return messages;
}

void fuzzMessageStream (std::uint8_t mode, const std::uint8_t* data, std::size_t size)
{
    CheckedDevice device (mode);

    for (const auto& message : splitAfterEachEnd (data, size, (mode & headerBit) != 0))
        device.send (message, decodeChecked (message));

    device.checkRecords();
}

// What the device must make of an undamaged packet that the updater built: it lies at
// the start of the flash, past the end of it, or where the first packet was due.
PacketVerdict expectedVerdict (int index, int size)
{
    const auto start = static_cast<std::uint64_t> (index) * DeviceEmulator::packetSize;

    if (size == 0)
        return PacketVerdict::BadSize;

    if (start + static_cast<std::uint64_t> (size) > DeviceEmulator::flashSize)
        return PacketVerdict::OutOfRange;

    return index == 0 ? PacketVerdict::Accepted : PacketVerdict::OutOfOrder;
}

void fuzzBuiltPacket (std::uint8_t mode, const std::uint8_t* data, std::size_t size)
{
    if (size < builtFieldsLength)
        return;

    const int index = data[0] % (packetCount + 1);
    const std::size_t damageAt = static_cast<std::size_t> (data[1] | (data[2] << 8));
    const std::uint8_t damage = data[3];
    const auto* payload = data + builtFieldsLength;
    const int payloadSize = static_cast<int> (std::min<std::size_t> (size - builtFieldsLength, largestSize));

    const auto address = DeviceEmulator::flashBase + static_cast<std::uint32_t> (index) * DeviceEmulator::packetSize;
    auto message = framedPacket (payload, payloadSize, address);
    const bool damaged = (mode & damageBit) != 0 && damage != 0;

    if (damaged)
        message[damageAt % message.size()] ^= damage;

    const auto decoded = decodeChecked (message);

    CheckedDevice device (mode);
    device.send (versionUpRequest, decodeChecked (versionUpRequest));
    device.send (message, decoded);
    device.checkRecords();

    if (damaged)
        return;

    FUZZ_CHECK (decoded.verdict == (payloadSize > 0 ? PacketVerdict::Accepted : PacketVerdict::BadSize));
    FUZZ_CHECK (decoded.address == address);
    FUZZ_CHECK (std::equal (decoded.data.begin(), decoded.data.end(), payload));

    const auto verdict = expectedVerdict (index, payloadSize);
    FUZZ_CHECK (device.emulator().packets().back().verdict == verdict);

    Bytes flash (DeviceEmulator::flashSize, 0xFF);

    if (verdict == PacketVerdict::Accepted)
        std::copy (payload, payload + payloadSize, flash.begin());

    FUZZ_CHECK (device.emulator().flashEquals (flash.data(), flash.size()));
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto mode = data[0];

    if ((mode & buildBit) != 0)
        fuzzBuiltPacket (mode, data + 1, size - 1);
    else
        fuzzMessageStream (mode, data + 1, size - 1);

    return 0;
}
