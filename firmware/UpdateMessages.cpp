// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateMessages.h"

#include "Crc32.h"
#include "SevenBitCodec.h"

#include <cstring>

// Assembles request bodies from four-byte templates. A data packet begins as a patched template
// copy, then gains address, size, packed payload and CRC, each placed where the field before it
// ends. The length function adds up the same layout without building anything, so a layout change
// must keep both in step.
const unsigned char exd_id[4]            = { 0x7E, 0x00, 0x06, 0x01 };
const unsigned char exd_versionup[4]     = { 0x52, 0x00, 0x00, 0x01 };
const unsigned char exd_packet_header[4] = { 0x52, 0x00, 0x00, 0x02 };
const unsigned char exd_processed[4]     = { 0x52, 0x00, 0x00, 0x04 };

namespace
{
constexpr int addressOffset = 4;
// Five groups give 35 bits, enough for any 32-bit value; four would carry only 28.
constexpr int addressGroups = 5;
constexpr int sizeOffset = addressOffset + addressGroups;
constexpr int sizeGroups = 2;
constexpr int payloadOffset = sizeOffset + sizeGroups;
constexpr int crcGroups = 5;
}

int BuildDeviceRequest (unsigned char* dst, const unsigned char* requestTemplate, int deviceId)
{
    std::memcpy (dst, requestTemplate, requestBodyLength);
    dst[modelIdentifierByte] = static_cast<unsigned char> (deviceId & 0xFF);
    return requestBodyLength;
}

int BuildCodePacketBody (unsigned char* dst, const unsigned char* image, std::uint32_t romAddress,
                         std::uint32_t address, int size, int deviceId)
{
    BuildDeviceRequest (dst, exd_packet_header, deviceId);
    Write7BitGroups (dst + addressOffset, address, addressGroups);
    Write7BitGroups (dst + sizeOffset, static_cast<std::uint32_t> (size), sizeGroups);

    // The codec takes non-const pointers but only reads its source.
    auto* source = const_cast<unsigned char*> (image + (address - romAddress));
    const int n = Convert87 (dst + payloadOffset, source, size);

    // The CRC covers the image bytes before packing, not the header or the packed form. For 256
    // bytes n is 293, so it starts at 304 and the body is 309 long.
    Write7BitGroups (dst + payloadOffset + n, CalcCrc32 (source, size), crcGroups);
    return payloadOffset + n + crcGroups;
}

int CodePacketBodyLength (int size)
{
    return payloadOffset + PackedLength (size) + crcGroups;
}
