// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The device checks each data packet with CRC-32/JAMCRC: reflected polynomial
// 0xEDB88320, register preset to 0xFFFFFFFF, no final inversion. The result is the
// bitwise complement of the common (zlib) CRC-32 of the same bytes.

namespace crc32_detail
{
constexpr std::uint32_t reflectedPolynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> makeTable() noexcept
{
    std::array<std::uint32_t, 256> table {};

    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t entry = i;

        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) != 0 ? (entry >> 1) ^ reflectedPolynomial : entry >> 1;

        table[i] = entry;
    }

    return table;
}
}

/** The standard byte-wise lookup table of the reflected polynomial 0xEDB88320. */
inline constexpr std::array<std::uint32_t, 256> CRC32_table = crc32_detail::makeTable();

/** One table step of the CRC register over one byte; no preset, no inversion. */
constexpr std::uint32_t updateCRC32 (std::uint32_t crc, unsigned char byte) noexcept
{
    return (crc >> 8) ^ CRC32_table[(crc ^ byte) & 0xFFu];
}

/** CRC-32/JAMCRC of length bytes from data: preset 0xFFFFFFFF, no final inversion. */
std::uint32_t CalcCrc32 (unsigned char* data, int length);
