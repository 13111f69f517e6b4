// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceFirmData.h"
#include "UpdateMessages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

TEST (DeviceFirmData, ModelTableHasOneEntryAndNothingOutsideIt)
{
    const DeviceFirmData firmData;
    const int models = firmData.getDeviceNum();
    ASSERT_GE (models, 1);

    // An index outside the table, however far, reads as no model rather than as memory.
    for (const int index : { models, models + 1000, -1, -2147483647 - 1 })
        EXPECT_EQ (firmData.getDeviceId (index), 0) << "index " << index;
}

// The device flashes 0xA0000 to 0xEFFFF in 4096-byte packets: the image and its packets
// cover that range exactly, and the largest message fits the buffer it is built in.
TEST (DeviceFirmData, ImageSplitsIntoEightyPacketsCoveringTheDeviceRange)
{
    const DeviceFirmData firmData;
    const int first = firmData.getRomDataAddress();
    const int size = firmData.getRomDataSize();

    EXPECT_EQ (first, 0xA0000);
    EXPECT_EQ (first + size - 1, 0xEFFFF);
    EXPECT_EQ (size % firmData.getPacketSize(), 0);
    EXPECT_EQ (size / firmData.getPacketSize(), 80);

    EXPECT_LT (CodePacketBodyLength (firmData.getPacketSize()), firmData.getSizeSendbuffer());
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
