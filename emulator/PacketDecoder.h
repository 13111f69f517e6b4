// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** What the device makes of a data packet. */
enum class PacketVerdict { Accepted, BadHeader, BadLength, BadGroups, BadSize, BadCrc, OutOfRange, OutOfOrder };

/** A data packet taken apart. The decoder judges only its form (header, groups, length,
    CRC); whether the bytes fit the flash and the sequence is the device's to judge. */
struct DecodedPacket
{
    PacketVerdict verdict = PacketVerdict::BadHeader;
    std::string problem;              // why it was rejected; empty when well formed
    bool addressKnown = false;        // the address groups could be read, even if the rest is bad
    std::uint32_t address = 0;
    int size = 0;                     // the size field, when it could be read
    std::vector<std::uint8_t> data;   // the unpacked payload, when well formed
};

/** Reads data packets as the device does, with code of its own: the updater's encoder is
    what these checks are meant to catch, so they must not share its packing or CRC. */
class PacketDecoder
{
public:
    explicit PacketDecoder (std::uint8_t modelId);

    DecodedPacket decode (const std::uint8_t* message, std::size_t size) const;

private:
    std::uint8_t model;
};
