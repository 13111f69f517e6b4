// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuiltInImage.h"

#include "../firmware/Crc32.h"
#include "../firmware/DeviceFirmData.h"

namespace
{
// The complement of the device's own CRC (JAMCRC).
std::uint32_t imageCrc32()
{
    std::uint32_t crc = 0xFFFFFFFFu;

    for (const auto byte : DeviceFirmData::orbekap_bin)
        crc = updateCRC32 (crc, byte);

    return ~crc;
}
}

juce::String BuiltInImageLine()
{
    return juce::String::formatted ("Built-in firmware image: %d bytes, CRC-32 0x%08x, ", DeviceFirmData::romDataSize,
                                    (unsigned int) imageCrc32())
         + (DeviceFirmData::holdsPlaceholder
                ? "the repository's placeholder, not firmware: this build updates only the Q5v emulator"
                : "not the placeholder");
}
