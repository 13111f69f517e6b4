// SPDX-License-Identifier: GPL-3.0-or-later
// The fault script over a short exchange: silence, wrong answers, doubled, dropped and
// delayed ones, noise, echoes, the DIN wire's pacing and a 0xFF split out as System Reset.
#include "../support/EmulatorTestExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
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
}
