// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceEmulator.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// What the emulator's tests send it: the requests, data packets from an encoder of the
// tests' own, a test image to cut them from, and damaged copies.

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t flashBase = DeviceEmulator::flashBase;
inline constexpr std::size_t flashSize = DeviceEmulator::flashSize;
inline constexpr std::size_t packetSize = 4096;

inline constexpr std::uint8_t versionUpCommand = 0x01;
inline constexpr std::uint8_t packetCommand = 0x02;
inline constexpr std::uint8_t processedCommand = 0x04;

inline const Bytes identityRequest { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 };
inline const Bytes versionUpRequest { 0xF0, 0x52, 0x00, 0x4B, versionUpCommand, 0xF7 };
inline const Bytes processedRequest { 0xF0, 0x52, 0x00, 0x4B, processedCommand, 0xF7 };

// A packet encoder of the tests' own, so that a fault in the updater's cannot hide here.

inline void appendGroups (Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back (static_cast<std::uint8_t> ((value >> (7 * i)) & 0x7F));
}

inline void appendPacked (Bytes& out, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t group = 0; group < size; group += 7)
    {
        const auto leadingAt = out.size();
        out.push_back (0x00);

        for (std::size_t j = 0; j < 7 && group + j < size; ++j)
        {
            if ((data[group + j] & 0x80) != 0)
                out[leadingAt] = static_cast<std::uint8_t> (out[leadingAt] | (0x40 >> j));

            out.push_back (static_cast<std::uint8_t> (data[group + j] & 0x7F));
        }
    }
}

// CRC-32/JAMCRC is the complement of zlib's CRC-32.
inline std::uint32_t jamCrc (const std::uint8_t* data, std::size_t size)
{
    return ~static_cast<std::uint32_t> (crc32 (0L, data, static_cast<uInt> (size)));
}

inline Bytes dataPacket (std::uint32_t address, const std::uint8_t* data, std::size_t size)
{
    Bytes message { 0xF0, 0x52, 0x00, 0x4B, packetCommand };
    appendGroups (message, address, 5);
    appendGroups (message, static_cast<std::uint32_t> (size), 2);
    appendPacked (message, data, size);
    appendGroups (message, jamCrc (data, size), 5);
    message.push_back (0xF7);
    return message;
}

inline const Bytes& testImage()
{
    static const Bytes image = []
    {
        Bytes bytes (flashSize);
        std::mt19937 random (0x5EED);

        for (auto& b : bytes)
            b = static_cast<std::uint8_t> (random() >> 24);

        return bytes;
    }();

    return image;
}

inline Bytes imagePiece (std::size_t offset, std::size_t size)
{
    return dataPacket (static_cast<std::uint32_t> (flashBase + offset), testImage().data() + offset, size);
}

inline Bytes imagePacket (std::size_t index)
{
    return imagePiece (index * packetSize, packetSize);
}

/** The flash after the first `count` packets of the test image. */
inline Bytes flashAfter (std::size_t count)
{
    Bytes flash (flashSize, 0xFF);
    std::copy_n (testImage().begin(), count * packetSize, flash.begin());
    return flash;
}

inline Bytes withByte (Bytes message, std::size_t at, std::uint8_t value)
{
    message.at (at) = value;
    return message;
}

inline Bytes withBitFlipped (Bytes message, std::size_t at, std::uint8_t bit)
{
    message.at (at) = static_cast<std::uint8_t> (message.at (at) ^ bit);
    return message;
}
