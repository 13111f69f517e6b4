// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** Model identifiers the device may report in byte 6 of its identity reply. */
extern const std::uint8_t orbekDeviceId[1];

/** Build-time facts about the one device this updater serves. Stateless: the
    panel asks one instance for them, so the values stay in one place. */
class DeviceFirmData final
{
public:
    static constexpr int romDataSize = 0x50000;

    /** Number of entries in orbekDeviceId. */
    int getDeviceNum() const noexcept;

    /** Entry index of orbekDeviceId, or 0 for any index outside the table. */
    int getDeviceId (int index) const noexcept;

    /** Image bytes carried by one data packet. */
    int getPacketSize() const noexcept;

    /** Length of the firmware image in bytes. */
    int getRomDataSize() const noexcept;

    /** Device address to which image byte 0 is written. */
    int getRomDataAddress() const noexcept;

    /** Size of the buffer in which outgoing messages are built. */
    int getSizeSendbuffer() const noexcept;

    /** The firmware image, embedded at build time from the image file. */
    static const unsigned char orbekap_bin[romDataSize];

    /** True when the build embeds the repository's placeholder instead of firmware: such
        a build may update only the emulated device, never a real one. */
    static const bool holdsPlaceholder;
};
