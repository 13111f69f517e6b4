// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EmulatorTestPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// Talking to the emulator in its tests, and what its answers must look like.

// Verdicts print by name in failure messages.
inline void PrintTo (PacketVerdict verdict, std::ostream* out)
{
    static const char* const names[] = { "Accepted", "BadHeader", "BadLength", "BadGroups",
                                         "BadSize", "BadCrc", "OutOfRange", "OutOfOrder" };
    *out << names[static_cast<int> (verdict)];
}

inline std::vector<OutgoingMessage> send (DeviceEmulator& device, const Bytes& message)
{
    return device.receive (message.data(), message.size());
}

inline Bytes resultReply (std::uint8_t command, std::uint8_t code)
{
    return { 0xF0, 0x52, 0x00, 0x4B, command, code, 0xF7 };
}

/** Sends the first `count` packets of the test image; each must be acknowledged. */
inline void sendAcceptedPackets (DeviceEmulator& device, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ (send (device, imagePacket (i)).at (0).bytes, resultReply (packetCommand, 0x00)) << "packet " << i;
}

// "EMU0": an updater built with the placeholder image talks only to a device that says so.
inline const Bytes emulatorRevision { 0x45, 0x4D, 0x55, 0x30 };

// Bytes 7 to 9 of the identity reply are the device's own business, but they must be
// 7-bit, the software revision must be bytes 10 to 13, and the reply a whole 15-byte
// Identity Reply.
inline void expectIdentityReply (const Bytes& reply, int manufacturer, int model, const Bytes& revision = emulatorRevision)
{
    ASSERT_EQ (reply.size(), 15u);
    EXPECT_EQ (reply.front(), 0xF0);
    EXPECT_EQ (reply[1], 0x7E);
    EXPECT_EQ (reply[3], 0x06);
    EXPECT_EQ (reply[4], 0x02);
    EXPECT_EQ (reply[5], manufacturer);
    EXPECT_EQ (reply[6], model);
    EXPECT_EQ (Bytes (reply.begin() + 10, reply.begin() + 14), revision);
    EXPECT_TRUE (std::all_of (reply.begin() + 1, reply.end() - 1, [] (std::uint8_t b) { return b < 0x80; }));
    EXPECT_EQ (reply.back(), 0xF7);
}

template <typename Case>
inline std::string caseName (const testing::TestParamInfo<Case>& testInfo)
{
    return testInfo.param.name;
}

inline void expectSingleReply (const std::vector<OutgoingMessage>& outputs, const Bytes& expected)
{
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_EQ (outputs[0].bytes, expected);
    EXPECT_EQ (outputs[0].delayMs, 0.0);
    EXPECT_FALSE (outputs[0].viaOtherPort);
}
