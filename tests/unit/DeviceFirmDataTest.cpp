// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceFirmData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

TEST (DeviceFirmData, ModelTableHasOneEntryAndNothingOutsideIt)
{
    const DeviceFirmData firmData;
    EXPECT_EQ (firmData.getDeviceNum(), 1);

    const struct { int index; int expected; } cases[] = {
        { 0, 0x4B }, { 1, 0 }, { -1, 0 }, { 1000, 0 }, { -2147483647 - 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (firmData.getDeviceId (c.index), c.expected) << "index " << c.index;
}

TEST (DeviceFirmData, ImageSplitsIntoEightyPacketsCoveringTheDeviceRange)
{
    const DeviceFirmData firmData;
    EXPECT_EQ (firmData.getPacketSize(), 4096);
    EXPECT_EQ (firmData.getRomDataSize(), 327680);
    EXPECT_EQ (firmData.getRomDataAddress(), 0xA0000);
    EXPECT_EQ (firmData.getSizeSendbuffer(), 65536);

    EXPECT_EQ (firmData.getRomDataSize() % firmData.getPacketSize(), 0);
    EXPECT_EQ (firmData.getRomDataSize() / firmData.getPacketSize(), 80);

    // Device address to image offset, at both ends and at the start of the last packet.
    const int base = firmData.getRomDataAddress();
    EXPECT_EQ (0xA0000 - base, 0);
    EXPECT_EQ (0xEFFFF - base, 0x4FFFF);
    EXPECT_EQ (0xEFFFF - base, firmData.getRomDataSize() - 1);
    EXPECT_EQ (base + 79 * firmData.getPacketSize(), 0xEF000);
    EXPECT_EQ (0xEF000 - base + firmData.getPacketSize(), firmData.getRomDataSize());

    // The largest message built in the send buffer, a 4698-byte packet body, fits.
    EXPECT_LT (4698, firmData.getSizeSendbuffer());
}

TEST (DeviceFirmData, EmbeddedImageEqualsTheImageFileByteForByte)
{
    std::ifstream file (Q5V_FIRMWARE_IMAGE_PATH, std::ios::binary);
    ASSERT_TRUE (file.good()) << Q5V_FIRMWARE_IMAGE_PATH;

    const std::vector<unsigned char> fromFile ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    ASSERT_EQ (fromFile.size(), static_cast<size_t> (DeviceFirmData::romDataSize));
    EXPECT_EQ (sizeof (DeviceFirmData::orbekap_bin), fromFile.size());

    const std::vector<unsigned char> embedded (DeviceFirmData::orbekap_bin,
                                               DeviceFirmData::orbekap_bin + DeviceFirmData::romDataSize);
    EXPECT_TRUE (embedded == fromFile);
}

TEST (DeviceFirmData, PlaceholderExercisesEveryByteValueAndEveryPackingPosition)
{
    if (! Q5V_IMAGE_IS_PLACEHOLDER)
        GTEST_SKIP() << "only the placeholder image promises this content";

    bool seenValue[256] = {};
    bool topBitAtPosition[7] = {};

    for (int i = 0; i < DeviceFirmData::romDataSize; ++i)
    {
        const unsigned char byte = DeviceFirmData::orbekap_bin[i];
        seenValue[byte] = true;

        if ((byte & 0x80) != 0)
            topBitAtPosition[(i % 4096) % 7] = true;
    }

    for (int value = 0; value < 256; ++value)
        EXPECT_TRUE (seenValue[value]) << "value " << value;

    for (int position = 0; position < 7; ++position)
        EXPECT_TRUE (topBitAtPosition[position]) << "group position " << position;
}
