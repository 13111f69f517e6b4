// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceFirmData.h"

const std::uint8_t orbekDeviceId[1] = { 0x4B };

namespace
{
constexpr int deviceCount = static_cast<int> (sizeof (orbekDeviceId) / sizeof (orbekDeviceId[0]));
constexpr int packetSize = 0x1000;
constexpr int romDataAddress = 0xA0000;
constexpr int sendBufferSize = 0x10000;

static_assert (DeviceFirmData::romDataSize % packetSize == 0,
               "the image must split into whole packets: no short last packet is ever sent");
}

int DeviceFirmData::getDeviceNum() const noexcept { return deviceCount; }

int DeviceFirmData::getDeviceId (int index) const noexcept
{
    // Compared as unsigned so that a negative index falls outside the table too.
    return static_cast<unsigned int> (index) < static_cast<unsigned int> (deviceCount) ? orbekDeviceId[index] : 0;
}

int DeviceFirmData::getPacketSize() const noexcept      { return packetSize; }
int DeviceFirmData::getRomDataSize() const noexcept     { return romDataSize; }
int DeviceFirmData::getRomDataAddress() const noexcept  { return romDataAddress; }
int DeviceFirmData::getSizeSendbuffer() const noexcept  { return sendBufferSize; }
