// SPDX-License-Identifier: GPL-3.0-or-later
// How the emulator checks each data packet: a damaged or misplaced one is refused, and
// neither its bytes nor the sequence move on.
#include "../support/EmulatorTestExchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
struct RejectedCase
{
    const char* name;
    std::size_t acceptedBefore;       // packets of the image sent, and accepted, first
    std::function<Bytes()> packet;
    PacketVerdict verdict;
};

void PrintTo (const RejectedCase& c, std::ostream* out) { *out << c.name; }

class DeviceEmulatorRejectionTest : public testing::TestWithParam<RejectedCase> {};

TEST_P (DeviceEmulatorRejectionTest, AnswersFailureAndKeepsFlashAndSequence)
{
    const auto& param = GetParam();
    DeviceEmulator device;

    ASSERT_NO_FATAL_FAILURE (sendAcceptedPackets (device, param.acceptedBefore));

    expectSingleReply (send (device, param.packet()), resultReply (packetCommand, 0xFF));

    ASSERT_FALSE (device.packets().empty());
    EXPECT_EQ (device.packets().back().verdict, param.verdict);
    EXPECT_EQ (device.packetsAccepted(), static_cast<int> (param.acceptedBefore));
    EXPECT_EQ (device.requestsReceived (DeviceStep::Packet), static_cast<int> (param.acceptedBefore) + 1);
    EXPECT_NE (device.lastProblem(), "");

    const auto expectedFlash = flashAfter (param.acceptedBefore);
    EXPECT_TRUE (device.flashEquals (expectedFlash.data(), expectedFlash.size()));

    // A rejected packet must not move the sequence on: the right one is still welcome.
    expectSingleReply (send (device, imagePacket (param.acceptedBefore)), resultReply (packetCommand, 0x00));
}

const Bytes firstPacket = imagePacket (0);
const std::size_t crcFifthGroup = firstPacket.size() - 2;

INSTANTIATE_TEST_SUITE_P (Packets, DeviceEmulatorRejectionTest, testing::Values (
    RejectedCase { "PayloadBitFlipped", 0, [] { return withBitFlipped (firstPacket, 12 + 9, 0x01); }, PacketVerdict::BadCrc },
    RejectedCase { "PayloadTopBitFlipped", 0, [] { return withBitFlipped (firstPacket, 12, 0x40); }, PacketVerdict::BadCrc },
    RejectedCase { "CrcBitFlipped", 0, [] { return withBitFlipped (firstPacket, crcFifthGroup - 2, 0x10); }, PacketVerdict::BadCrc },
    RejectedCase { "CrcFifthGroupOver4Bits", 0, [] { return withByte (firstPacket, crcFifthGroup, 0x10); }, PacketVerdict::BadGroups },
    RejectedCase { "SizeFieldOneShort", 0, [] { return withByte (withByte (firstPacket, 10, 0x7F), 11, 0x1F); }, PacketVerdict::BadLength },
    RejectedCase { "SizeZero", 0, [] { return dataPacket (flashBase, nullptr, 0); }, PacketVerdict::BadSize },
    RejectedCase { "AddressBeforeTheImage", 0, [] { return dataPacket (flashBase - packetSize, testImage().data(), packetSize); }, PacketVerdict::OutOfRange },
    RejectedCase { "AddressPastTheImage", 0, [] { return dataPacket (0xF0000, testImage().data(), packetSize); }, PacketVerdict::OutOfRange },
    RejectedCase { "PacketOverTheEnd", 0, [] { return dataPacket (0xEF800, testImage().data(), packetSize); }, PacketVerdict::OutOfRange },
    RejectedCase { "LastPacketOneByteLong", 79, [] { return dataPacket (0xEF000, testImage().data(), packetSize + 1); }, PacketVerdict::OutOfRange },
    RejectedCase { "AddressFifthGroupOver4Bits", 0, [] { return withByte (firstPacket, 9, 0x10); }, PacketVerdict::BadGroups },
    RejectedCase { "SecondPacketFirst", 0, [] { return imagePacket (1); }, PacketVerdict::OutOfOrder },
    RejectedCase { "AcceptedPacketRepeated", 1, [] { return imagePacket (0); }, PacketVerdict::OutOfOrder },
    RejectedCase { "PacketSkipped", 1, [] { return imagePacket (2); }, PacketVerdict::OutOfOrder },
    RejectedCase { "HeaderByte2NotZero", 0, [] { return withByte (firstPacket, 2, 0x01); }, PacketVerdict::BadHeader },
    RejectedCase { "TruncatedByEarlyF7", 0, [] { auto p = firstPacket; p.resize (2000); p.push_back (0xF7); return p; }, PacketVerdict::BadLength },
    RejectedCase { "MissingF7", 0, [] { auto p = firstPacket; p.pop_back(); return p; }, PacketVerdict::BadLength },
    RejectedCase { "TopBitSetInPayload", 0, [] { return withByte (firstPacket, 100, 0x85); }, PacketVerdict::BadGroups },
    // 13 bytes end in a group of 6; its leading byte's 0x01 flags a seventh byte it lacks.
    RejectedCase { "ShortGroupFlagsAnAbsentByte", 0,
                   [] { return withBitFlipped (dataPacket (flashBase, testImage().data(), 13), 12 + 8, 0x01); },
                   PacketVerdict::BadGroups }),
    caseName<RejectedCase>);
}
