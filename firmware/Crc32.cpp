// SPDX-License-Identifier: GPL-3.0-or-later
#include "Crc32.h"

std::uint32_t CalcCrc32 (unsigned char* data, int length)
{
    std::uint32_t crc = 0xFFFFFFFFu;

    // A negative length covers no bytes; read as unsigned it would run far past the data.
    for (int i = 0; i < length; ++i)
        crc = updateCRC32 (crc, data[i]);

    return crc;
}
