// SPDX-License-Identifier: GPL-3.0-or-later
// What the emulator answers of its own accord: the identity reply to any device ID, with
// the script's software revision, and nothing to what is not its business.
#include "../support/EmulatorTestExchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Messages that are not this device's business get no answer and change nothing.
struct IgnoredCase
{
    const char* name;
    Bytes message;
};

void PrintTo (const IgnoredCase& c, std::ostream* out) { *out << c.name; }

class DeviceEmulatorIgnoredTest : public testing::TestWithParam<IgnoredCase> {};

TEST_P (DeviceEmulatorIgnoredTest, AnswersNothing)
{
    DeviceEmulator device;

    EXPECT_TRUE (send (device, GetParam().message).empty());
    EXPECT_TRUE (device.packets().empty());
    EXPECT_FALSE (device.processedReceived());
    EXPECT_NE (device.lastProblem(), "");
    EXPECT_EQ (device.seen().size(), 1u);

    for (const auto step : { DeviceStep::Identify, DeviceStep::VersionUp, DeviceStep::Packet, DeviceStep::Processed })
        EXPECT_EQ (device.requestsReceived (step), 0) << "step " << static_cast<int> (step);
}

INSTANTIATE_TEST_SUITE_P (Messages, DeviceEmulatorIgnoredTest, testing::Values (
    IgnoredCase { "NoteOn", { 0x90, 0x3C, 0x64 } },
    IgnoredCase { "VersionUpForOtherModel", { 0xF0, 0x52, 0x00, 0x4C, 0x01, 0xF7 } },
    IgnoredCase { "ProcessedForOtherModel", { 0xF0, 0x52, 0x00, 0x4C, 0x04, 0xF7 } },
    IgnoredCase { "DataPacketForOtherModel", withByte (imagePacket (0), 3, 0x4C) },
    IgnoredCase { "VersionUpWithByte2Set", { 0xF0, 0x52, 0x01, 0x4B, 0x01, 0xF7 } },
    IgnoredCase { "UnknownCommand", { 0xF0, 0x52, 0x00, 0x4B, 0x03, 0xF7 } },
    IgnoredCase { "ProcessedWithExtraByte", { 0xF0, 0x52, 0x00, 0x4B, 0x04, 0x00, 0xF7 } },
    IgnoredCase { "IdentityReplyInsteadOfRequest", { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7 } }),
    caseName<IgnoredCase>);

// A device answers an identity request to its own ID or to all devices (7F), and names its
// ID in the reply; one to another ID is not for it.
struct DeviceIdCase
{
    const char* name;
    std::uint8_t deviceId, requestedId;
    bool answered;
};

void PrintTo (const DeviceIdCase& c, std::ostream* out) { *out << c.name; }

class DeviceEmulatorIdentityTest : public testing::TestWithParam<DeviceIdCase> {};

TEST_P (DeviceEmulatorIdentityTest, AnswersItsOwnIdAndTheAllCallOnly)
{
    FaultScript script;
    script.deviceId = GetParam().deviceId;
    DeviceEmulator device (script);
    const Bytes request { 0xF0, 0x7E, GetParam().requestedId, 0x06, 0x01, 0xF7 };
    const auto outputs = send (device, request);

    ASSERT_EQ (outputs.size(), GetParam().answered ? 1u : 0u);
    EXPECT_EQ (device.requestsReceived (DeviceStep::Identify), GetParam().answered ? 1 : 0);

    if (GetParam().answered)
    {
        expectIdentityReply (outputs[0].bytes, 0x52, 0x4B);
        EXPECT_EQ (outputs[0].bytes[2], GetParam().deviceId);
    }
}

INSTANTIATE_TEST_SUITE_P (DeviceIds, DeviceEmulatorIdentityTest, testing::Values (
    DeviceIdCase { "DefaultAskedAsTheUpdaterDoes", 0x00, 0x00, true },
    DeviceIdCase { "DefaultAskedAll", 0x00, 0x7F, true },
    DeviceIdCase { "DefaultAskedAnother", 0x00, 0x10, false },
    DeviceIdCase { "SetAskedItsOwn", 0x10, 0x10, true },
    DeviceIdCase { "SetAskedAll", 0x10, 0x7F, true },
    DeviceIdCase { "SetAskedAsTheUpdaterDoes", 0x10, 0x00, false }),
    caseName<DeviceIdCase>);

struct RevisionCase
{
    const char* name;
    std::function<void (FaultScript&)> edit;
    Bytes revision;          // identity reply bytes 10 to 13
};

void PrintTo (const RevisionCase& c, std::ostream* out) { *out << c.name; }

class DeviceEmulatorRevisionTest : public testing::TestWithParam<RevisionCase> {};

TEST_P (DeviceEmulatorRevisionTest, IdentityReplyCarriesTheScriptsRevision)
{
    FaultScript script;
    GetParam().edit (script);
    DeviceEmulator device (script);

    const auto outputs = send (device, identityRequest);
    ASSERT_EQ (outputs.size(), 1u);
    expectIdentityReply (outputs[0].bytes, 0x52, 0x4B, GetParam().revision);
}

INSTANTIATE_TEST_SUITE_P (Revisions, DeviceEmulatorRevisionTest, testing::Values (
    RevisionCase { "DefaultIsEMU0", [] (FaultScript&) {}, emulatorRevision },
    RevisionCase { "Chosen", [] (FaultScript& s) { s.softwareRevision = { '1', '.', '0', '0' }; }, { 0x31, 0x2E, 0x30, 0x30 } },
    RevisionCase { "PrintableEnds", [] (FaultScript& s) { s.softwareRevision = { ' ', '~', '!', '}' }; }, { 0x20, 0x7E, 0x21, 0x7D } },
    // Set in code rather than parsed, an 8-bit byte still must not break the SysEx.
    RevisionCase { "KeptSevenBit", [] (FaultScript& s) { s.softwareRevision = { 0xC5, 'M', 'U', 0xB0 }; }, { 0x45, 0x4D, 0x55, 0x30 } },
    RevisionCase { "KeptInAScriptedAnswer",
                   [] (FaultScript& s) { s.softwareRevision = { 'T', 'E', 'S', 'T' }; s.faults = { { DeviceStep::Identify, -1, { { 0x00, 0x52, 0x4B, 5.0 } } } }; },
                   { 0x54, 0x45, 0x53, 0x54 } }),
    caseName<RevisionCase>);
}
