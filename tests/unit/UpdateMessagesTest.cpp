// SPDX-License-Identifier: GPL-3.0-or-later
#include "Crc32.h"
#include "DeviceFirmData.h"
#include "SevenBitCodec.h"
#include "UpdateMessages.h"

#include "DeviceEmulator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<unsigned char>;

TEST (UpdateMessages, TemplatesAreTheFourRequestBodies)
{
    const struct { const unsigned char* body; Bytes expected; } cases[] = {
        { exd_id,            { 0x7E, 0x00, 0x06, 0x01 } },
        { exd_versionup,     { 0x52, 0x00, 0x00, 0x01 } },
        { exd_packet_header, { 0x52, 0x00, 0x00, 0x02 } },
        { exd_processed,     { 0x52, 0x00, 0x00, 0x04 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Bytes (c.body, c.body + requestBodyLength), c.expected);
}

TEST (UpdateMessages, DeviceRequestCarriesTheModelAndLeavesTheTemplateAlone)
{
    const struct { const unsigned char* requestTemplate; int deviceId; Bytes expected; } cases[] = {
        { exd_versionup, 0x4B,  { 0x52, 0x00, 0x4B, 0x01 } },
        { exd_processed, 0x4B,  { 0x52, 0x00, 0x4B, 0x04 } },
        { exd_processed, 0x14B, { 0x52, 0x00, 0x4B, 0x04 } }, // only the low 8 bits
    };

    for (const auto& c : cases)
    {
        Bytes buffer (8, 0xEE);
        EXPECT_EQ (BuildDeviceRequest (buffer.data(), c.requestTemplate, c.deviceId), 4);
        EXPECT_EQ (Bytes (buffer.begin(), buffer.begin() + 4), c.expected);
        EXPECT_EQ (buffer[4], 0xEE);
        EXPECT_EQ (c.requestTemplate[2], 0x00);
    }
}

TEST (UpdateMessages, PacketHeaderAddressAndSizeOfFirstSecondAndLast)
{
    const struct { std::uint32_t address; Bytes addressBytes; } cases[] = {
        { 0xA0000, { 0x00, 0x00, 0x28, 0x00, 0x00 } },
        { 0xA1000, { 0x00, 0x20, 0x28, 0x00, 0x00 } },
        { 0xEF000, { 0x00, 0x60, 0x3B, 0x00, 0x00 } },
    };

    for (const auto& c : cases)
    {
        Bytes body (65536, 0xEE);
        const int length = BuildCodePacketBody (body.data(), DeviceFirmData::orbekap_bin, 0xA0000, c.address, 4096, 0x4B);

        ASSERT_EQ (length, 4698);
        EXPECT_EQ (CodePacketBodyLength (4096), 4698);
        EXPECT_EQ (Bytes (body.begin(), body.begin() + 4), (Bytes { 0x52, 0x00, 0x4B, 0x02 }));
        EXPECT_EQ (Bytes (body.begin() + 4, body.begin() + 9), c.addressBytes);
        EXPECT_EQ (Bytes (body.begin() + 9, body.begin() + 11), (Bytes { 0x00, 0x20 }));
        EXPECT_EQ (body[(size_t) length], 0xEE) << "wrote past the body";

        for (int i = 0; i < length; ++i)
            ASSERT_LT (body[(size_t) i], 0x80) << "byte " << i;

        // Payload and CRC, checked against the image slice with the codec's inverse.
        auto* slice = const_cast<unsigned char*> (DeviceFirmData::orbekap_bin + (c.address - 0xA0000));
        Bytes unpacked (4096 + 7);
        ASSERT_EQ (Convert78 (unpacked.data(), body.data() + 11, 4682), 4096);
        EXPECT_TRUE (std::equal (slice, slice + 4096, unpacked.begin()));

        Bytes crc (5);
        Write7BitGroups (crc.data(), CalcCrc32 (slice, 4096), 5);
        EXPECT_EQ (Bytes (body.begin() + 4693, body.begin() + 4698), crc);
    }
}

TEST (UpdateMessages, CrcOfDigitsIsWrittenAsFiveGroups)
{
    static const unsigned char digits[] = "123456789";
    Bytes body (64, 0xEE);

    // An "image" of nine ASCII digits at 0xA0000, so the packet's CRC is the check value.
    const int length = BuildCodePacketBody (body.data(), digits, 0xA0000, 0xA0000, 9, 0x4B);

    ASSERT_EQ (length, 16 + PackedLength (9));
    EXPECT_EQ (Bytes (body.begin() + length - 5, body.begin() + length), (Bytes { 0x59, 0x0D, 0x2F, 0x20, 0x03 }));
}

// The updater's packets, framed as they go on the wire, decoded by the emulated device's
// own decoder: a fault in the encoder cannot be mirrored by the check.
TEST (UpdateMessages, EmulatedDeviceStoresTheWholeImageFromTheUpdatersPackets)
{
    DeviceEmulator device;
    const auto send = [&device] (const unsigned char* body, int length)
    {
        const auto message = juce::MidiMessage::createSysExMessage (body, length);
        return device.receive (message.getRawData(), (size_t) message.getRawDataSize());
    };

    Bytes buffer (65536);
    send (exd_id, requestBodyLength);
    send (buffer.data(), BuildDeviceRequest (buffer.data(), exd_versionup, 0x4B));

    for (std::uint32_t address = 0xA0000; address < 0xF0000; address += 4096)
    {
        const int length = BuildCodePacketBody (buffer.data(), DeviceFirmData::orbekap_bin, 0xA0000, address, 4096, 0x4B);
        const auto answers = send (buffer.data(), length);
        ASSERT_EQ (answers.size(), 1u);
        ASSERT_EQ (answers.front().bytes, (std::vector<std::uint8_t> { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 }))
            << std::hex << address << ": " << device.lastProblem();
    }

    send (buffer.data(), BuildDeviceRequest (buffer.data(), exd_processed, 0x4B));

    EXPECT_EQ (device.packetsAccepted(), 80);
    EXPECT_TRUE (device.processedReceived());
    EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));

    const auto seen = device.seen();
    ASSERT_EQ (seen.size(), 83u);
    EXPECT_EQ (seen[2].bytes.size(), 4700u);
}
