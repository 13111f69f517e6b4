// SPDX-License-Identifier: GPL-3.0-or-later
#include "PacketDecoder.h"

#include <algorithm>
#include <cstdio>

namespace
{
// F0 52 00 mm 02, address (5 groups), size (2 groups), payload, CRC (5 groups), F7
constexpr std::size_t headerLength = 5;
constexpr std::size_t addressAt = 5;
constexpr int addressGroups = 5;
constexpr std::size_t sizeAt = 10;
constexpr int sizeGroups = 2;
constexpr std::size_t payloadAt = 12;
constexpr int crcGroups = 5;
constexpr std::size_t framingLength = payloadAt + crcGroups + 1;

constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t lastGroupMax = 0x0F;   // a 32-bit value leaves 4 bits for its fifth group
constexpr std::size_t groupBytes = 7;
constexpr std::uint8_t firstFlag = 0x40;      // top bit of a group's first byte; later bytes shift right

std::string hex (std::uint32_t value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%X", static_cast<unsigned int> (value));
    return text;
}

std::size_t packedLength (int count)
{
    const auto bytes = static_cast<std::size_t> (count);
    return bytes + (bytes + groupBytes - 1) / groupBytes;
}

std::uint32_t readGroups (const std::uint8_t* groups, int count)
{
    std::uint32_t value = 0;

    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t> (groups[i]) << (7 * i);

    return value;
}

bool isSevenBit (const std::uint8_t* bytes, std::size_t count)
{
    return std::all_of (bytes, bytes + count, [] (std::uint8_t b) { return b < 0x80; });
}

// CRC-32/JAMCRC one bit at a time: the bitwise form is slow but can be checked by eye,
// which is what an oracle for the updater's table-driven version needs.
std::uint32_t jamCrc (const std::vector<std::uint8_t>& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;

    for (const auto byte : data)
    {
        crc ^= byte;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }

    return crc;
}

DecodedPacket& reject (DecodedPacket& packet, PacketVerdict verdict, std::string problem)
{
    packet.verdict = verdict;
    packet.problem = "data packet: " + std::move (problem);
    packet.data.clear();
    return packet;
}

// The address and size are read ahead of the checks so that even a bad packet can be
// recorded and matched to a fault by where it claims to go.
void readFields (const std::uint8_t* message, std::size_t size, DecodedPacket& packet)
{
    const auto* address = message + addressAt;

    if (size > addressAt + addressGroups
        && isSevenBit (address, addressGroups)
        && address[addressGroups - 1] <= lastGroupMax)
    {
        packet.addressKnown = true;
        packet.address = readGroups (address, addressGroups);
    }

    if (size > sizeAt + sizeGroups && isSevenBit (message + sizeAt, sizeGroups))
        packet.size = static_cast<int> (readGroups (message + sizeAt, sizeGroups));
}

// Unpacks the payload; false when a leading byte flags a byte that its short group lacks.
bool unpack (const std::uint8_t* packed, std::size_t count, std::vector<std::uint8_t>& out)
{
    for (std::size_t off = 0; off < count; off += groupBytes + 1)
    {
        const std::uint8_t leading = packed[off];
        const auto present = std::min (groupBytes, count - off - 1);

        for (std::size_t j = 0; j < groupBytes; ++j)
        {
            const bool topBit = (leading & (firstFlag >> j)) != 0;

            if (j < present)
                out.push_back (static_cast<std::uint8_t> (packed[off + 1 + j] | (topBit ? 0x80 : 0x00)));
            else if (topBit)
                return false;
        }
    }

    return true;
}
}

PacketDecoder::PacketDecoder (std::uint8_t modelId)
    : model (modelId)
{
}

DecodedPacket PacketDecoder::decode (const std::uint8_t* message, std::size_t size) const
{
    DecodedPacket packet;
    const std::uint8_t header[headerLength] = { 0xF0, 0x52, 0x00, model, 0x02 };

    if (size < headerLength || ! std::equal (header, header + headerLength, message))
        return reject (packet, PacketVerdict::BadHeader, "header is not F0 52 00 " + hex (model) + " 02");

    readFields (message, size, packet);

    if (size < framingLength || message[size - 1] != sysExEnd)
        return reject (packet, PacketVerdict::BadLength,
                       std::to_string (size) + " bytes, too short or not ending in F7");

    for (std::size_t i = 1; i + 1 < size; ++i)
        if (message[i] >= 0x80)
            return reject (packet, PacketVerdict::BadGroups,
                           "byte " + std::to_string (i) + " is " + hex (message[i]) + ", not a 7-bit value");

    if (! packet.addressKnown)
        return reject (packet, PacketVerdict::BadGroups,
                       "the address's fifth group " + hex (message[addressAt + addressGroups - 1]) + " exceeds 4 bits");

    if (packet.size == 0)
        return reject (packet, PacketVerdict::BadSize, "size 0 carries nothing");

    const auto payloadLength = packedLength (packet.size);

    if (size != framingLength + payloadLength)
        return reject (packet, PacketVerdict::BadLength,
                       std::to_string (size) + " bytes, but size " + std::to_string (packet.size)
                           + " needs " + std::to_string (framingLength + payloadLength));

    packet.data.reserve (static_cast<std::size_t> (packet.size));

    if (! unpack (message + payloadAt, payloadLength, packet.data))
        return reject (packet, PacketVerdict::BadGroups, "the last group's leading byte flags a byte it does not hold");

    const auto* crcGroupsAt = message + payloadAt + payloadLength;

    if (crcGroupsAt[crcGroups - 1] > lastGroupMax)
        return reject (packet, PacketVerdict::BadGroups,
                       "the CRC's fifth group " + hex (crcGroupsAt[crcGroups - 1]) + " exceeds 4 bits");

    const auto sent = readGroups (crcGroupsAt, crcGroups);
    const auto computed = jamCrc (packet.data);

    if (sent != computed)
        return reject (packet, PacketVerdict::BadCrc, "CRC " + hex (sent) + " sent, " + hex (computed) + " computed");

    packet.verdict = PacketVerdict::Accepted;
    return packet;
}
