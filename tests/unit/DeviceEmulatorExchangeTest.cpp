// SPDX-License-Identifier: GPL-3.0-or-later
// The emulator through whole updates: every step answered, the image stored, the flash
// compared, and an update started again.
#include "../support/EmulatorTestExchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct ExchangeCase
{
    std::size_t pieceSize;
    int packets;
};

void PrintTo (const ExchangeCase& c, std::ostream* out) { *out << "pieces of " << c.pieceSize; }

class DeviceEmulatorExchangeTest : public testing::TestWithParam<ExchangeCase> {};

TEST_P (DeviceEmulatorExchangeTest, AcknowledgesEveryStepAndStoresTheImage)
{
    const auto pieceSize = GetParam().pieceSize;
    DeviceEmulator device;

    const auto identity = send (device, identityRequest);
    ASSERT_EQ (identity.size(), 1u);
    expectIdentityReply (identity[0].bytes, 0x52, 0x4B);

    expectSingleReply (send (device, versionUpRequest), resultReply (versionUpCommand, 0x00));

    int badAnswers = 0;
    std::vector<PacketRecord> expectedRecords;

    for (std::size_t offset = 0; offset < flashSize; offset += pieceSize)
    {
        const auto size = std::min (pieceSize, flashSize - offset);
        const auto outputs = send (device, imagePiece (offset, size));

        if (outputs.size() != 1 || outputs[0].bytes != resultReply (packetCommand, 0x00))
            ++badAnswers;

        expectedRecords.push_back ({ static_cast<std::uint32_t> (flashBase + offset), static_cast<int> (size),
                                     PacketVerdict::Accepted });
    }

    EXPECT_EQ (badAnswers, 0);
    EXPECT_FALSE (device.processedReceived());

    expectSingleReply (send (device, processedRequest), resultReply (processedCommand, 0x00));

    EXPECT_TRUE (device.processedReceived());
    EXPECT_TRUE (device.flashEquals (testImage().data(), testImage().size()));
    EXPECT_EQ (device.packetsAccepted(), GetParam().packets);
    EXPECT_EQ (device.lastProblem(), "");

    EXPECT_EQ (device.requestsReceived (DeviceStep::Identify), 1);
    EXPECT_EQ (device.requestsReceived (DeviceStep::VersionUp), 1);
    EXPECT_EQ (device.requestsReceived (DeviceStep::Packet), GetParam().packets);
    EXPECT_EQ (device.requestsReceived (DeviceStep::Processed), 1);

    const auto records = device.packets();
    ASSERT_EQ (records.size(), expectedRecords.size());

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        ASSERT_EQ (records[i].address, expectedRecords[i].address) << "packet " << i;
        ASSERT_EQ (records[i].size, expectedRecords[i].size) << "packet " << i;
        ASSERT_EQ (records[i].verdict, PacketVerdict::Accepted) << "packet " << i;
    }

    const auto seen = device.seen();
    ASSERT_EQ (seen.size(), records.size() + 3);
    EXPECT_EQ (seen.front().bytes, identityRequest);
    EXPECT_EQ (seen[1].bytes, versionUpRequest);
    EXPECT_EQ (seen[2].bytes, imagePiece (0, std::min (pieceSize, flashSize)));
    EXPECT_EQ (seen.back().bytes, processedRequest);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end(),
                                 [] (const SeenMessage& a, const SeenMessage& b) { return a.at < b.at; }));
}

// 4096 is what the updater sends; the others reach every shape of the last 7-byte
// group (full, 6 bytes, 3 bytes, 1 byte) and the largest size the field holds.
INSTANTIATE_TEST_SUITE_P (PacketSizes, DeviceEmulatorExchangeTest,
                          testing::Values (ExchangeCase { 4096, 80 },
                                           ExchangeCase { 4095, 81 },
                                           ExchangeCase { 16383, 21 },
                                           ExchangeCase { 13, 25207 }),
                          [] (const testing::TestParamInfo<ExchangeCase>& testInfo)
                          { return "Size" + std::to_string (testInfo.param.pieceSize); });

struct FlashCase
{
    const char* name;
    std::size_t packetsSent;
    std::function<Bytes()> comparedWith;
    bool equal;
};

void PrintTo (const FlashCase& c, std::ostream* out) { *out << c.name; }

class DeviceEmulatorFlashTest : public testing::TestWithParam<FlashCase> {};

TEST_P (DeviceEmulatorFlashTest, ComparesTheWholeFlash)
{
    const auto& param = GetParam();
    DeviceEmulator device;

    ASSERT_NO_FATAL_FAILURE (sendAcceptedPackets (device, param.packetsSent));

    const auto image = param.comparedWith();
    EXPECT_EQ (device.flashEquals (image.data(), image.size()), param.equal);
}

INSTANTIATE_TEST_SUITE_P (Images, DeviceEmulatorFlashTest, testing::Values (
    FlashCase { "ErasedAtFirst", 0, [] { return Bytes (flashSize, 0xFF); }, true },
    FlashCase { "AllPackets", 80, [] { return testImage(); }, true },
    FlashCase { "LastPacketMissing", 79, [] { return testImage(); }, false },
    FlashCase { "OneByteDiffers", 80, [] { return withBitFlipped (testImage(), 200000, 0x01); }, false },
    FlashCase { "ImageOneByteShort", 80, [] { auto image = testImage(); image.pop_back(); return image; }, false }),
    caseName<FlashCase>);

TEST (DeviceEmulatorRestartTest, VersionUpStartsTheUpdateAfresh)
{
    DeviceEmulator device;
    send (device, versionUpRequest);

    for (std::size_t i = 0; i < 80; ++i)
    {
        send (device, imagePacket (i));
        ASSERT_EQ (device.packetsAcceptedInThisUpdate(), static_cast<int> (i) + 1);
    }

    send (device, processedRequest);
    ASSERT_TRUE (device.flashEquals (testImage().data(), testImage().size()));

    expectSingleReply (send (device, versionUpRequest), resultReply (versionUpCommand, 0x00));
    EXPECT_EQ (device.requestsReceived (DeviceStep::VersionUp), 2);

    const Bytes erased (flashSize, 0xFF);
    EXPECT_TRUE (device.flashEquals (erased.data(), erased.size()));
    EXPECT_FALSE (device.processedReceived());
    EXPECT_EQ (device.packetsAcceptedInThisUpdate(), 0);

    // The second update is counted from its own first packet, which a log shows as 1/80;
    // a rejected packet does not count. Every packet since construction stays countable.
    expectSingleReply (send (device, imagePacket (0)), resultReply (packetCommand, 0x00));
    send (device, imagePacket (5)); // out of order
    EXPECT_EQ (device.packetsAcceptedInThisUpdate(), 1);
    EXPECT_EQ (device.packetsAccepted(), 81);
}
}
