// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// MIDI SysEx bodies carry only 7-bit bytes. These pack 8-bit data into that form.

/** Packs count bytes from src into dst, 7 bytes per group behind a leading byte that
    holds their top bits (first byte's bit 7 as 0x40 ... seventh's as 0x01).
    Returns the bytes written: count + ceil(count / 7); 0 when count <= 0. */
int Convert87 (unsigned char* dst, unsigned char* src, int count);

/** Inverse of Convert87: unpacks count packed bytes from src into dst and returns
    how many bytes it wrote. A group holding only its leading byte yields nothing. */
int Convert78 (unsigned char* dst, unsigned char* src, int count);

/** Writes value as groupCount 7-bit groups, least significant first. */
void Write7BitGroups (unsigned char* dst, std::uint32_t value, int groupCount);

/** Packed length of count bytes, count + ceil(count / 7). */
constexpr int PackedLength (int count) noexcept
{
    return count <= 0 ? 0 : count + (count + 6) / 7;
}
