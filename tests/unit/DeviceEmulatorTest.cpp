// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceEmulator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Verdicts print by name in failure messages.
void PrintTo (PacketVerdict verdict, std::ostream* out)
{
    static const char* const names[] = { "Accepted", "BadHeader", "BadLength", "BadGroups",
                                         "BadSize", "BadCrc", "OutOfRange", "OutOfOrder" };
    *out << names[static_cast<int> (verdict)];
}

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t flashBase = DeviceEmulator::flashBase;
constexpr std::size_t flashSize = DeviceEmulator::flashSize;
constexpr std::size_t packetSize = 4096;

constexpr std::uint8_t versionUpCommand = 0x01;
constexpr std::uint8_t packetCommand = 0x02;
constexpr std::uint8_t processedCommand = 0x04;

const Bytes identityRequest { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 };
const Bytes versionUpRequest { 0xF0, 0x52, 0x00, 0x4B, versionUpCommand, 0xF7 };
const Bytes processedRequest { 0xF0, 0x52, 0x00, 0x4B, processedCommand, 0xF7 };

//==============================================================================
// A packet encoder of the test's own, so that a fault in the updater's cannot hide here.

void appendGroups (Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back (static_cast<std::uint8_t> ((value >> (7 * i)) & 0x7F));
}

void appendPacked (Bytes& out, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t group = 0; group < size; group += 7)
    {
        const auto leadingAt = out.size();
        out.push_back (0x00);

        for (std::size_t j = 0; j < 7 && group + j < size; ++j)
        {
            if ((data[group + j] & 0x80) != 0)
                out[leadingAt] = static_cast<std::uint8_t> (out[leadingAt] | (0x40 >> j));

            out.push_back (static_cast<std::uint8_t> (data[group + j] & 0x7F));
        }
    }
}

// CRC-32/JAMCRC is the complement of zlib's CRC-32.
std::uint32_t jamCrc (const std::uint8_t* data, std::size_t size)
{
    return ~static_cast<std::uint32_t> (crc32 (0L, data, static_cast<uInt> (size)));
}

Bytes dataPacket (std::uint32_t address, const std::uint8_t* data, std::size_t size)
{
    Bytes message { 0xF0, 0x52, 0x00, 0x4B, packetCommand };
    appendGroups (message, address, 5);
    appendGroups (message, static_cast<std::uint32_t> (size), 2);
    appendPacked (message, data, size);
    appendGroups (message, jamCrc (data, size), 5);
    message.push_back (0xF7);
    return message;
}

const Bytes& testImage()
{
    static const Bytes image = []
    {
        Bytes bytes (flashSize);
        std::mt19937 random (0x5EED);

        for (auto& b : bytes)
            b = static_cast<std::uint8_t> (random() >> 24);

        return bytes;
    }();

    return image;
}

Bytes imagePiece (std::size_t offset, std::size_t size)
{
    return dataPacket (static_cast<std::uint32_t> (flashBase + offset), testImage().data() + offset, size);
}

Bytes imagePacket (std::size_t index)
{
    return imagePiece (index * packetSize, packetSize);
}

/** The flash after the first `count` packets of the test image. */
Bytes flashAfter (std::size_t count)
{
    Bytes flash (flashSize, 0xFF);
    std::copy_n (testImage().begin(), count * packetSize, flash.begin());
    return flash;
}

std::vector<OutgoingMessage> send (DeviceEmulator& device, const Bytes& message)
{
    return device.receive (message.data(), message.size());
}

Bytes resultReply (std::uint8_t command, std::uint8_t code)
{
    return { 0xF0, 0x52, 0x00, 0x4B, command, code, 0xF7 };
}

/** Sends the first `count` packets of the test image; each must be acknowledged. */
void sendAcceptedPackets (DeviceEmulator& device, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ (send (device, imagePacket (i)).at (0).bytes, resultReply (packetCommand, 0x00)) << "packet " << i;
}

// "EMU0": an updater built with the placeholder image talks only to a device that says so.
const Bytes emulatorRevision { 0x45, 0x4D, 0x55, 0x30 };

// Bytes 7 to 9 of the identity reply are the device's own business, but they must be
// 7-bit, the software revision must be bytes 10 to 13, and the reply a whole 15-byte
// Identity Reply.
void expectIdentityReply (const Bytes& reply, int manufacturer, int model, const Bytes& revision = emulatorRevision)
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
std::string caseName (const testing::TestParamInfo<Case>& testInfo)
{
    return testInfo.param.name;
}

void expectSingleReply (const std::vector<OutgoingMessage>& outputs, const Bytes& expected)
{
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_EQ (outputs[0].bytes, expected);
    EXPECT_EQ (outputs[0].delayMs, 0.0);
    EXPECT_FALSE (outputs[0].viaOtherPort);
}

//==============================================================================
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

//==============================================================================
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

Bytes withByte (Bytes message, std::size_t at, std::uint8_t value)
{
    message.at (at) = value;
    return message;
}

Bytes withBitFlipped (Bytes message, std::size_t at, std::uint8_t bit)
{
    message.at (at) = static_cast<std::uint8_t> (message.at (at) ^ bit);
    return message;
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

//==============================================================================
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

//==============================================================================
// The updater asks with device ID 0x00, but any ID, the all-call 0x7F included, is answered.
class DeviceEmulatorIdentityTest : public testing::TestWithParam<int> {};

TEST_P (DeviceEmulatorIdentityTest, AnswersAnyDeviceId)
{
    DeviceEmulator device;
    const Bytes request { 0xF0, 0x7E, static_cast<std::uint8_t> (GetParam()), 0x06, 0x01, 0xF7 };
    const auto outputs = send (device, request);

    ASSERT_EQ (outputs.size(), 1u);
    expectIdentityReply (outputs[0].bytes, 0x52, 0x4B);
}

INSTANTIATE_TEST_SUITE_P (DeviceIds, DeviceEmulatorIdentityTest, testing::Values (0x00, 0x10, 0x7F));

//==============================================================================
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

//==============================================================================
// The fault script is run over a short exchange; each case looks at one request's outputs.
enum ExchangeStep { atIdentity, atVersionUp, atPacket0, atPacket1, atPacket2, atProcessed, exchangeSteps };

Bytes requestAt (int step)
{
    switch (step)
    {
        case atIdentity:  return identityRequest;
        case atVersionUp: return versionUpRequest;
        case atProcessed: return processedRequest;
        default:          return imagePacket (static_cast<std::size_t> (step - atPacket0));
    }
}

constexpr double dinByteMs = 0.32;
const double packetOnWireMs = dinByteMs * (4700 + 7);

constexpr int anyDataByte = -1;

struct Expected
{
    std::vector<int> pattern;     // anyDataByte matches any 7-bit byte
    double delayMs = 0.0;
    bool viaOtherPort = false;
    bool anyForeignSysEx = false; // pattern unused: another maker's SysEx whose byte 5 no step acts on
};

Expected exact (const Bytes& bytes, double delayMs = 0.0, bool viaOtherPort = false)
{
    return { { bytes.begin(), bytes.end() }, delayMs, viaOtherPort, false };
}

Expected result (std::uint8_t command, std::uint8_t code, double delayMs = 0.0, bool viaOtherPort = false)
{
    return exact (resultReply (command, code), delayMs, viaOtherPort);
}

Expected identity (int manufacturer, int model, double delayMs = 0.0, bool viaOtherPort = false)
{
    std::vector<int> pattern { 0xF0, 0x7E, anyDataByte, 0x06, 0x02, manufacturer, model };
    pattern.insert (pattern.end(), 7, anyDataByte);
    pattern.push_back (0xF7);
    return { pattern, delayMs, viaOtherPort, false };
}

Expected foreignSysEx (double delayMs = 0.0)
{
    return { {}, delayMs, false, true };
}

void expectMatches (const OutgoingMessage& output, const Expected& expected)
{
    EXPECT_NEAR (output.delayMs, expected.delayMs, 1e-9);
    EXPECT_EQ (output.viaOtherPort, expected.viaOtherPort);
    const auto& bytes = output.bytes;

    if (expected.anyForeignSysEx)
    {
        // At least 7 bytes, so an updater reading byte 5 or 6 does read it; byte 5 must
        // then be nothing any step acts on: not a result code, not our manufacturer.
        ASSERT_GE (bytes.size(), 7u);
        EXPECT_EQ (bytes.front(), 0xF0);
        EXPECT_EQ (bytes.back(), 0xF7);
        EXPECT_NE (bytes[1], 0x52);
        EXPECT_NE (bytes[1], 0x7E);

        for (const int code : { 0x00, 0x0B, 0x52, 0xFF })
            EXPECT_NE (bytes[5], code);

        return;
    }

    ASSERT_EQ (bytes.size(), expected.pattern.size());

    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (expected.pattern[i] == anyDataByte)
            EXPECT_LT (bytes[i], 0x80) << "byte " << i;
        else
            EXPECT_EQ (bytes[i], expected.pattern[i]) << "byte " << i;
    }
}

struct FaultCase
{
    const char* name;
    FaultScript script;
    int at;
    std::vector<Expected> expected;
};

FaultScript script (const std::function<void (FaultScript&)>& edit)
{
    FaultScript s;
    edit (s);
    return s;
}

FaultScript faultAt (DeviceStep step, int packet, std::vector<ScriptedAnswer> answers)
{
    return script ([&] (FaultScript& s) { s.faults.push_back ({ step, packet, answers }); });
}

FaultScript noise (const std::function<void (NoiseScript&)>& edit)
{
    return script ([&] (FaultScript& s) { edit (s.noise); });
}

ScriptedAnswer answerAfter (double delayMs, int code = 0x00)
{
    ScriptedAnswer answer;
    answer.code = code;
    answer.delayMs = delayMs;
    return answer;
}

ScriptedAnswer notesThenAnswer (int notes, double delayMs)
{
    auto answer = answerAfter (delayMs);
    answer.notesBefore = notes;
    return answer;
}

void PrintTo (const FaultCase& c, std::ostream* out) { *out << c.name; }

class DeviceEmulatorFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P (DeviceEmulatorFaultTest, SendsWhatTheScriptSays)
{
    const auto& param = GetParam();
    DeviceEmulator device (param.script);
    std::vector<OutgoingMessage> outputsAt;

    for (int step = 0; step < exchangeSteps; ++step)
    {
        const auto outputs = send (device, requestAt (step));

        EXPECT_TRUE (std::is_sorted (outputs.begin(), outputs.end(),
                                     [] (const OutgoingMessage& a, const OutgoingMessage& b) { return a.delayMs < b.delayMs; }))
            << "delays go backwards at step " << step;

        if (step == param.at)
            outputsAt = outputs;
    }

    ASSERT_EQ (outputsAt.size(), param.expected.size());

    for (std::size_t i = 0; i < outputsAt.size(); ++i)
    {
        SCOPED_TRACE ("output " + std::to_string (i));
        expectMatches (outputsAt[i], param.expected[i]);
    }

    // Faults change what the device says, never what it stores or what it knows it heard.
    EXPECT_EQ (device.packetsAccepted(), 3);
    EXPECT_TRUE (device.processedReceived());
    EXPECT_EQ (device.requestsReceived (DeviceStep::Identify), 1);
    EXPECT_EQ (device.requestsReceived (DeviceStep::VersionUp), 1);
    EXPECT_EQ (device.requestsReceived (DeviceStep::Packet), 3);
    EXPECT_EQ (device.requestsReceived (DeviceStep::Processed), 1);
}

const Bytes noteOn { 0x90, 0x3C, 0x64 };
const Bytes noteOff { 0x80, 0x3C, 0x00 };
const Bytes clockTick { 0xF8 };
const Bytes activeSensing { 0xFE };
const Bytes systemReset { 0xFF };

// Another maker's SysEx as long as a result reply, with 0x00 at byte 5 where a reply's code goes.
const Bytes foreignLookalike { 0xF0, 0x7D, 0x01, 0x02, 0x03, 0x00, 0xF7 };

// A result reply with its code cut out, as a MIDI input leaves it after taking out 0xFF.
Expected resultWithoutCode (std::uint8_t command, double delayMs = 0.0)
{
    return exact ({ 0xF0, 0x52, 0x00, 0x4B, command, 0xF7 }, delayMs);
}

FaultScript splitting (FaultScript s)
{
    s.splitSystemReset = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P (Script, DeviceEmulatorFaultTest, testing::Values (
    FaultCase { "SilentAtIdentity", script ([] (FaultScript& s) { s.silent = true; s.noise.clock = true; }), atIdentity, {} },
    FaultCase { "SilentAtPacket", script ([] (FaultScript& s) { s.silent = true; s.noise.clock = true; }), atPacket1, {} },
    FaultCase { "WrongManufacturer", faultAt (DeviceStep::Identify, -1, { { 0x00, 0x41, 0x4B } }), atIdentity, { identity (0x41, 0x4B) } },
    FaultCase { "WrongModel", faultAt (DeviceStep::Identify, -1, { { 0x00, 0x52, 0x4C } }), atIdentity, { identity (0x52, 0x4C) } },
    FaultCase { "VersionUpFails", faultAt (DeviceStep::VersionUp, -1, { { 0xFF } }), atVersionUp, { result (versionUpCommand, 0xFF) } },
    FaultCase { "VersionUpAnswers0B", faultAt (DeviceStep::VersionUp, -1, { { 0x0B } }), atVersionUp, { result (versionUpCommand, 0x0B) } },
    FaultCase { "ChosenPacketAnswers0B", faultAt (DeviceStep::Packet, 1, { { 0x0B } }), atPacket1, { result (packetCommand, 0x0B) } },
    FaultCase { "OtherPacketsUntouched", faultAt (DeviceStep::Packet, 1, { { 0x0B } }), atPacket2, { result (packetCommand, 0x00) } },
    FaultCase { "EveryPacketFails", faultAt (DeviceStep::Packet, -1, { { 0xFF } }), atPacket2, { result (packetCommand, 0xFF) } },
    FaultCase { "FirstMatchingFaultWins",
                script ([] (FaultScript& s) { s.faults = { { DeviceStep::Packet, -1, { { 0x0B } } },
                                                           { DeviceStep::Packet, 2, { { 0xFF } } } }; }),
                atPacket2, { result (packetCommand, 0x0B) } },
    FaultCase { "ProcessedAnswersOtherCode", faultAt (DeviceStep::Processed, -1, { { 0x42 } }), atProcessed, { result (processedCommand, 0x42) } },
    FaultCase { "PacketAckDropped", faultAt (DeviceStep::Packet, 1, {}), atPacket1, {} },
    FaultCase { "VersionUpDoubled", faultAt (DeviceStep::VersionUp, -1, { {}, {} }), atVersionUp,
                { result (versionUpCommand, 0x00), result (versionUpCommand, 0x00) } },
    FaultCase { "AnswerDelayed", faultAt (DeviceStep::Processed, -1, { answerAfter (50.0) }), atProcessed,
                { result (processedCommand, 0x00, 50.0) } },
    FaultCase { "DoubledDelaysAccumulate", faultAt (DeviceStep::Packet, 0, { answerAfter (10.0), answerAfter (20.0, 0xFF) }), atPacket0,
                { result (packetCommand, 0x00, 10.0), result (packetCommand, 0xFF, 30.0) } },
    FaultCase { "ReplyDelay", script ([] (FaultScript& s) { s.replyDelayMs = 25.0; }), atIdentity, { identity (0x52, 0x4B, 25.0) } },
    FaultCase { "DinPacingOfIdentity", script ([] (FaultScript& s) { s.dinPacing = true; }), atIdentity,
                { identity (0x52, 0x4B, dinByteMs * (6 + 15)) } },
    FaultCase { "DinPacingOfPacket", script ([] (FaultScript& s) { s.dinPacing = true; }), atPacket1,
                { result (packetCommand, 0x00, packetOnWireMs) } },
    FaultCase { "DinPacingOfDoubledAnswer",
                script ([] (FaultScript& s) { s.dinPacing = true; s.faults = { { DeviceStep::VersionUp, -1, { {}, {} } } }; }),
                atVersionUp,
                { result (versionUpCommand, 0x00, dinByteMs * (6 + 7)), result (versionUpCommand, 0x00, dinByteMs * (6 + 14)) } },
    FaultCase { "FlashWriteOnPackets", script ([] (FaultScript& s) { s.flashWriteMs = 30.0; }), atPacket0,
                { result (packetCommand, 0x00, 30.0) } },
    FaultCase { "FlashWriteNotOnRequests", script ([] (FaultScript& s) { s.flashWriteMs = 30.0; }), atVersionUp,
                { result (versionUpCommand, 0x00) } },
    FaultCase { "AllDelaysAdd",
                script ([] (FaultScript& s)
                        {
                            s.replyDelayMs = 5.0;
                            s.flashWriteMs = 30.0;
                            s.dinPacing = true;
                            s.faults = { { DeviceStep::Packet, 1, { answerAfter (10.0) } } };
                        }),
                atPacket1, { result (packetCommand, 0x00, 5.0 + 30.0 + 10.0 + packetOnWireMs) } },
    FaultCase { "NoiseNotes", noise ([] (NoiseScript& n) { n.notes = true; }), atVersionUp,
                { exact (noteOn), exact (noteOff), result (versionUpCommand, 0x00) } },
    FaultCase { "NoiseClock", noise ([] (NoiseScript& n) { n.clock = true; }), atVersionUp,
                { exact (clockTick), result (versionUpCommand, 0x00) } },
    FaultCase { "NoiseActiveSensing", noise ([] (NoiseScript& n) { n.activeSensing = true; }), atPacket0,
                { exact (activeSensing), result (packetCommand, 0x00) } },
    FaultCase { "NoiseForeignSysEx", noise ([] (NoiseScript& n) { n.foreignSysEx = true; }), atPacket0,
                { foreignSysEx(), exact (foreignLookalike), result (packetCommand, 0x00) } },
    FaultCase { "NoiseShortSysEx", noise ([] (NoiseScript& n) { n.shortSysEx = true; }), atVersionUp,
                { exact ({ 0xF0, 0x52, 0x00, 0x4B, versionUpCommand, 0xF7 }), result (versionUpCommand, 0x00) } },
    FaultCase { "EchoOfIdentityRequest", noise ([] (NoiseScript& n) { n.echo = true; }), atIdentity,
                { exact (identityRequest), identity (0x52, 0x4B) } },
    FaultCase { "EchoOfProcessedRequest", noise ([] (NoiseScript& n) { n.echo = true; }), atProcessed,
                { exact (processedRequest), result (processedCommand, 0x00) } },
    FaultCase { "EchoOfVersionUpRequest", noise ([] (NoiseScript& n) { n.echo = true; }), atVersionUp,
                { exact (versionUpRequest), result (versionUpCommand, 0x00) } },
    FaultCase { "EchoOfDataPacket", noise ([] (NoiseScript& n) { n.echo = true; }), atPacket2,
                { exact (imagePacket (2)), result (packetCommand, 0x00) } },
    FaultCase { "OtherPortAtIdentity", noise ([] (NoiseScript& n) { n.otherPort = true; }), atIdentity,
                { identity (0x52, 0x4B, 0.0, true), identity (0x52, 0x4B) } },
    FaultCase { "OtherPortAtPacket", noise ([] (NoiseScript& n) { n.otherPort = true; }), atPacket1,
                { result (packetCommand, 0x00, 0.0, true), result (packetCommand, 0x00) } },
    FaultCase { "NoiseBurst", noise ([] (NoiseScript& n) { n.clock = true; n.burst = 3; }), atProcessed,
                { exact (clockTick), exact (clockTick), exact (clockTick), result (processedCommand, 0x00) } },
    FaultCase { "NotesBurstBeforeTheChosenAnswer",
                script ([] (FaultScript& s) { s.noise.clock = true; s.faults = { { DeviceStep::Packet, 1, { notesThenAnswer (3, 20.0) } } }; }),
                atPacket1, { exact (clockTick, 20.0), exact (noteOn, 20.0), exact (noteOff, 20.0), exact (noteOn, 20.0),
                             result (packetCommand, 0x00, 20.0) } },
    FaultCase { "NotesBurstOnlyThere", faultAt (DeviceStep::Packet, 1, { notesThenAnswer (3, 0.0) }), atPacket2,
                { result (packetCommand, 0x00) } },
    FaultCase { "NoiseBeforeEachDoubledAnswer",
                script ([] (FaultScript& s) { s.noise.clock = true; s.faults = { { DeviceStep::Packet, 1, { {}, answerAfter (5.0) } } }; }),
                atPacket1, { exact (clockTick), result (packetCommand, 0x00), exact (clockTick, 5.0), result (packetCommand, 0x00, 5.0) } },
    FaultCase { "NoiseTakesTheAnswersDelay", script ([] (FaultScript& s) { s.noise.clock = true; s.replyDelayMs = 20.0; }), atVersionUp,
                { exact (clockTick, 20.0), result (versionUpCommand, 0x00, 20.0) } },
    FaultCase { "NoNoiseWithoutAnAnswer", script ([] (FaultScript& s) { s.noise.clock = true; s.faults = { { DeviceStep::Packet, 1, {} } }; }),
                atPacket1, {} },
    FaultCase { "SplitResetOfRefusedVersionUp", splitting (faultAt (DeviceStep::VersionUp, -1, { { 0xFF } })), atVersionUp,
                { exact (systemReset), resultWithoutCode (versionUpCommand) } },
    FaultCase { "SplitResetOfRefusedPacket", splitting (faultAt (DeviceStep::Packet, 1, { { 0xFF } })), atPacket1,
                { exact (systemReset), resultWithoutCode (packetCommand) } },
    FaultCase { "SplitResetKeepsTheDelay",
                splitting (script ([] (FaultScript& s) { s.replyDelayMs = 20.0; s.dinPacing = true; s.faults = { { DeviceStep::Processed, -1, { { 0xFF } } } }; })),
                atProcessed, { exact (systemReset, 20.0 + dinByteMs * (6 + 7)), resultWithoutCode (processedCommand, 20.0 + dinByteMs * (6 + 7)) } },
    FaultCase { "SplitResetAfterTheNoise",
                splitting (script ([] (FaultScript& s) { s.noise.clock = true; s.faults = { { DeviceStep::VersionUp, -1, { { 0xFF } } } }; })),
                atVersionUp, { exact (clockTick), exact (systemReset), resultWithoutCode (versionUpCommand) } },
    FaultCase { "SplitResetOfEachDoubledRefusal", splitting (faultAt (DeviceStep::Packet, 0, { { 0xFF }, answerAfter (5.0, 0xFF) })), atPacket0,
                { exact (systemReset), resultWithoutCode (packetCommand), exact (systemReset, 5.0), resultWithoutCode (packetCommand, 5.0) } },
    FaultCase { "SplitResetLeavesOtherCodes", splitting (faultAt (DeviceStep::VersionUp, -1, { { 0x0B } })), atVersionUp,
                { result (versionUpCommand, 0x0B) } },
    FaultCase { "SplitResetLeavesAcknowledgements", splitting ({}), atPacket1, { result (packetCommand, 0x00) } }),
    caseName<FaultCase>);

//==============================================================================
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

//==============================================================================
TEST (DeviceEmulatorRestartTest, VersionUpStartsTheUpdateAfresh)
{
    DeviceEmulator device;
    send (device, versionUpRequest);

    for (std::size_t i = 0; i < 80; ++i)
        send (device, imagePacket (i));

    send (device, processedRequest);
    ASSERT_TRUE (device.flashEquals (testImage().data(), testImage().size()));

    expectSingleReply (send (device, versionUpRequest), resultReply (versionUpCommand, 0x00));
    EXPECT_EQ (device.requestsReceived (DeviceStep::VersionUp), 2);

    const Bytes erased (flashSize, 0xFF);
    EXPECT_TRUE (device.flashEquals (erased.data(), erased.size()));
    EXPECT_FALSE (device.processedReceived());
    expectSingleReply (send (device, imagePacket (0)), resultReply (packetCommand, 0x00));
}
}
