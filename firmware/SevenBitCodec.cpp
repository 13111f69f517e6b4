// SPDX-License-Identifier: GPL-3.0-or-later
#include "SevenBitCodec.h"

#include <algorithm>

namespace
{
constexpr int groupBytes = 7;
constexpr unsigned char topBit = 0x80;
constexpr unsigned char firstFlag = 0x40; // flag of a group's first byte; later bytes shift right
}

int Convert87 (unsigned char* dst, unsigned char* src, int count)
{
    int written = 0;

    for (int i = 0; i < count; i += groupBytes)
    {
        const int r = std::min (groupBytes, count - i);
        // Bytes 81 02 FF pack to 50 01 02 7F: flags 0x40 and 0x10 mark the first and third.
        unsigned char leading = 0;

        for (int j = 0; j < r; ++j)
        {
            if ((src[i + j] & topBit) != 0)
                leading = static_cast<unsigned char> (leading | (firstFlag >> j));

            dst[1 + j] = static_cast<unsigned char> (src[i + j] & 0x7F);
        }

        // The flags are complete only now, after the group's data bytes are written, so dst must
        // not overlap src: dst[1] would overwrite a source byte not yet read.
        dst[0] = leading;
        dst += r + 1;
        written += r + 1;
    }

    return written;
}

int Convert78 (unsigned char* dst, unsigned char* src, int count)
{
    int written = 0;

    for (int off = 0; off < count; off += groupBytes + 1)
    {
        const unsigned char leading = src[off];
        // A group yields one byte less than it holds: 10 packed bytes give 7, then 1.
        const int d = std::min (groupBytes, count - off - 1);

        for (int j = 0; j < d; ++j)
        {
            const unsigned char packed = src[off + 1 + j];
            dst[j] = (leading & (firstFlag >> j)) != 0 ? static_cast<unsigned char> (packed | topBit) : packed;
        }

        dst += groupBytes;
        written += d;
    }

    return written;
}

void Write7BitGroups (unsigned char* dst, std::uint32_t value, int groupCount)
{
    // 200 in two groups becomes 48 01 in hex; bits beyond the last group are dropped. A sixth
    // group would shift a 32-bit value by 35, which is undefined.
    for (int i = 0; i < groupCount; ++i)
        dst[i] = static_cast<unsigned char> ((value >> (7 * i)) & 0x7F);
}
