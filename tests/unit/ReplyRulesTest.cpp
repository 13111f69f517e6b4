// SPDX-License-Identifier: GPL-3.0-or-later
// Which message answers the request outstanding, and what it does: the rules on their
// own, message by message, without ports, threads or waits.
#include "ReplyRules.h"
#include "UpdateMessages.h"

#include <gtest/gtest.h>

#include <optional>

#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;
using Verdict = AnswerVerdict;

const Bytes systemReset { 0xFF };

Bytes identityReply (unsigned char maker, unsigned char model, Bytes revision = { 0x45, 0x4D, 0x55, 0x30 })
{
    Bytes reply { 0xF0, 0x7E, 0x00, 0x06, 0x02, maker, model, 0x00, 0x00, 0x00 };
    reply.insert (reply.end(), revision.begin(), revision.end());
    reply.push_back (0xF7);
    return reply;
}

Bytes answer (unsigned char command, unsigned char code) { return { 0xF0, 0x52, 0x00, 0x4B, command, code, 0xF7 }; }

// What Linux delivers of the device's refusal: the 0xFF taken out as System Reset.
Bytes splitAnswer (unsigned char command) { return { 0xF0, 0x52, 0x00, 0x4B, command, 0xF7 }; }

Bytes framed (const unsigned char* body, int length)
{
    Bytes message { 0xF0 };
    message.insert (message.end(), body, body + length);
    message.push_back (0xF7);
    return message;
}

Bytes deviceRequest (const unsigned char* requestTemplate)
{
    unsigned char body[requestBodyLength];
    BuildDeviceRequest (body, requestTemplate, 0x4B);
    return framed (body, requestBodyLength);
}

const Bytes identityRequest = framed (exd_id, requestBodyLength);
const Bytes versionUpRequest = deviceRequest (exd_versionup);
const Bytes processedRequest = deviceRequest (exd_processed);

// The first data packet: its byte 5 is the address's low group, 00.
Bytes firstPacket()
{
    Bytes body (static_cast<size_t> (CodePacketBodyLength (4096)));
    BuildCodePacketBody (body.data(), DeviceFirmData::orbekap_bin, 0xA0000, 0xA0000, 4096, 0x4B);
    return framed (body.data(), static_cast<int> (body.size()));
}

const Bytes packetRequest = firstPacket();

const Bytes& requestOf (Phase phase)
{
    switch (phase)
    {
        case PhaseIdentify:  return identityRequest;
        case PhaseVersionUp: return versionUpRequest;
        case PhaseTransfer:  return packetRequest;
        case PhaseProcessed:
        case PhaseDone:      break;
    }

    return processedRequest;
}

const Bytes foreignZero { 0xF0, 0x7D, 0x01, 0x02, 0x03, 0x00, 0xF7 };

struct Expected
{
    Verdict verdict;
    int status = ReplyPending;   // checked unless ignored
    int phase = -1;              // checked when not -1
    std::optional<int> unactedCode {};   // always checked: only a code the updater does not act on has one
};

const Expected ignored { Verdict::Ignored };
Expected unacted (int code)    { return { Verdict::Ignored, ReplyPending, -1, code }; }
Expected rejected (int status) { return { Verdict::Rejected, status }; }
Expected accepted (int phase)  { return { Verdict::Accepted, ReplyOk, phase }; }

struct Case
{
    const char* what;
    Phase phase;
    std::vector<Bytes> messages;   // in the order they arrive, all after the arming
    Expected last;                 // what the last message does
    bool onlyTheEmulator = false;
};

/** Feeds the messages through the rules as the handler does, carrying their state along. */
ReplyStep feed (const Case& c, bool armed = true)
{
    const DeviceFirmData firmData;
    const auto& request = requestOf (c.phase);
    AwaitedAnswer awaited;
    awaited.phase = c.phase;
    awaited.armed = armed;
    awaited.request = request.data();
    awaited.requestSize = static_cast<int> (request.size());
    awaited.onlyTheEmulator = c.onlyTheEmulator;

    ReplyStep step;

    for (const auto& message : c.messages)
    {
        step = StepOnMessage (awaited, message.data(), static_cast<int> (message.size()), firmData);
        awaited.afterSystemReset = step.afterSystemReset;
    }

    return step;
}

void check (const Case& c, const ReplyStep& step)
{
    EXPECT_EQ (step.verdict, c.last.verdict) << c.what;

    if (c.last.verdict != Verdict::Ignored)
    {
        EXPECT_EQ (step.status, c.last.status) << c.what;
    }

    if (c.last.phase >= 0)
    {
        EXPECT_EQ (step.phase, c.last.phase) << c.what;
    }

    EXPECT_EQ (step.unactedCode, c.last.unactedCode) << c.what;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        // The reply table, as the device answers.
        { "identity of the model",          PhaseIdentify,  { identityReply (0x52, 0x4B) }, accepted (PhaseVersionUp) },
        { "identity of another model",      PhaseIdentify,  { identityReply (0x52, 0x4C) }, rejected (ReplyWrongModel) },
        { "identity of another maker",      PhaseIdentify,  { identityReply (0x41, 0x4B) }, rejected (ReplyWrongManufacturer) },
        { "update mode entered",            PhaseVersionUp, { answer (1, 0x00) }, accepted (PhaseTransfer) },
        { "update mode refused FF",         PhaseVersionUp, { answer (1, 0xFF) }, rejected (ReplyErrorFF) },
        { "update mode refused 0B",         PhaseVersionUp, { answer (1, 0x0B) }, rejected (ReplyError0B) },
        { "update mode, code 01",           PhaseVersionUp, { answer (1, 0x01) }, unacted (0x01) },
        { "packet acknowledged",            PhaseTransfer,  { answer (2, 0x00) }, accepted (PhaseTransfer) },
        { "packet refused FF",              PhaseTransfer,  { answer (2, 0xFF) }, rejected (ReplyErrorFF) },
        { "packet answered 0B",             PhaseTransfer,  { answer (2, 0x0B) }, unacted (0x0B) },
        { "end acknowledged",               PhaseProcessed, { answer (4, 0x00) }, accepted (PhaseDone) },
        { "end refused FF",                 PhaseProcessed, { answer (4, 0xFF) }, rejected (ReplyErrorFF) },
        { "end refused 0B",                 PhaseProcessed, { answer (4, 0x0B) }, rejected (ReplyError0B) },
        { "end, code 7F",                   PhaseProcessed, { answer (4, 0x7F) }, unacted (0x7F) },
        { "end, code 02",                   PhaseProcessed, { answer (4, 0x02) }, unacted (0x02) },
        { "end, a foreign 02",              PhaseProcessed, { { 0xF0, 0x7D, 0x00, 0x4B, 0x04, 0x02, 0xF7 } }, ignored },
        { "echo, then code 02",             PhaseProcessed, { processedRequest, answer (4, 0x02) }, unacted (0x02) },
        { "anything once done",             PhaseDone,      { answer (4, 0x00) }, ignored },
        { "a note",                         PhaseVersionUp, { { 0x90, 0x3C, 0x64 } }, ignored },
        { "not a SysEx, though long enough", PhaseVersionUp, { { 0x90, 0x52, 0x00, 0x4B, 0x01, 0x00, 0x00 } }, ignored },

        // Long enough is up to the byte read: the identity reply's model, a result's code.
        // Nothing after it counts, not even the closing F7.
        { "identity, 7 bytes are enough",   PhaseIdentify,  { { 0xF0, 0x00, 0x00, 0x00, 0x00, 0x52, 0x4B } }, accepted (PhaseVersionUp) },
        { "identity, 6 are too short",      PhaseIdentify,  { { 0xF0, 0x00, 0x00, 0x00, 0x00, 0x52 } }, ignored },
        { "result, 6 bytes are enough",     PhaseVersionUp, { { 0xF0, 0x52, 0x00, 0x4B, 0x01, 0x00 } }, accepted (PhaseTransfer) },
        { "result, 5 are too short",        PhaseVersionUp, { { 0xF0, 0x52, 0x00, 0x4B, 0xF7 } }, ignored },

        // Another maker's SysEx with 00 at byte 5 is no answer while a result code is awaited.
        { "foreign 00, update mode",        PhaseVersionUp, { foreignZero }, ignored },
        { "foreign 00, packet",             PhaseTransfer,  { foreignZero }, ignored },
        { "foreign 00, end",                PhaseProcessed, { foreignZero }, ignored },
        { "foreign 00 before a refusal",    PhaseTransfer,  { foreignZero, answer (2, 0xFF) }, rejected (ReplyErrorFF) },
        { "foreign while identifying",      PhaseIdentify,  { foreignZero }, rejected (ReplyWrongManufacturer) },

        // Our own request sent back by a thru or merge.
        { "echoed packet",                  PhaseTransfer,  { packetRequest }, ignored },
        { "echoed version-up request",      PhaseVersionUp, { versionUpRequest }, ignored },
        { "echoed processed request",       PhaseProcessed, { processedRequest }, ignored },
        { "echoed identity request",        PhaseIdentify,  { identityRequest }, ignored },
        { "echo, then the refusal",         PhaseTransfer,  { packetRequest, answer (2, 0xFF) }, rejected (ReplyErrorFF) },
        { "echo, then the acknowledgement", PhaseTransfer,  { packetRequest, answer (2, 0x00) }, accepted (PhaseTransfer) },

        // 0xFF split out as System Reset: Reset then the 6 bytes is the code FF, and it
        // wins over the echo rule, since the split refusal of a 6-byte request is that request.
        { "split refusal, update mode",     PhaseVersionUp, { systemReset, splitAnswer (1) }, rejected (ReplyErrorFF) },
        { "split refusal, packet",          PhaseTransfer,  { systemReset, splitAnswer (2) }, rejected (ReplyErrorFF) },
        { "split refusal, end",             PhaseProcessed, { systemReset, splitAnswer (4) }, rejected (ReplyErrorFF) },
        { "split refusal while identifying", PhaseIdentify, { systemReset, splitAnswer (1) }, ignored },
        { "split refusal of another maker", PhaseTransfer,  { systemReset, { 0xF0, 0x7D, 0x00, 0x4B, 0x02, 0xF7 } }, ignored },
        { "echo, no Reset before it",       PhaseVersionUp, { splitAnswer (1) }, ignored },
        { "Reset, then the echo",           PhaseVersionUp, { systemReset, versionUpRequest }, rejected (ReplyErrorFF) },
        { "echo, then Reset and the split", PhaseProcessed, { processedRequest, systemReset, splitAnswer (4) }, rejected (ReplyErrorFF) },
        { "6 bytes without a Reset",        PhaseTransfer,  { splitAnswer (2) }, ignored },
        { "Reset, then a note, then 6",     PhaseTransfer,  { systemReset, { 0x90, 0x3C, 0x64 }, splitAnswer (2) }, ignored },
        { "Reset, then an answer",          PhaseTransfer,  { systemReset, answer (2, 0x00) }, accepted (PhaseTransfer) },
        { "Reset, then foreign 00",         PhaseTransfer,  { systemReset, foreignZero }, ignored },
        { "a Reset alone",                  PhaseTransfer,  { systemReset }, ignored },

        // A build with the placeholder image updates only the emulator, whose revision is EMU0.
        { "placeholder, emulator",          PhaseIdentify,  { identityReply (0x52, 0x4B) }, accepted (PhaseVersionUp), true },
        { "placeholder, a real device",     PhaseIdentify,  { identityReply (0x52, 0x4B, { 0x01, 0x20, 0x00, 0x00 }) },
                                                            { Verdict::Halted, ReplyNotEmulator, PhaseIdentify }, true },
        { "placeholder, no revision",       PhaseIdentify,  { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x4B, 0xF7 } },
                                                            { Verdict::Halted, ReplyNotEmulator, PhaseIdentify }, true },
        { "placeholder, another model",     PhaseIdentify,  { identityReply (0x52, 0x4C) }, rejected (ReplyWrongModel), true },
        { "real image, any revision",       PhaseIdentify,  { identityReply (0x52, 0x4B, { 0x01, 0x20, 0x00, 0x00 }) },
                                                            accepted (PhaseVersionUp) },
    };

    return all;
}
}

TEST (ReplyRules, EachMessageInItsPhase)
{
    for (const auto& c : cases())
        check (c, feed (c));
}

TEST (ReplyRules, NothingBeforeTheArmingIsAnAnswer)
{
    // Before the request's last byte has left, not even the awaited answer counts: it
    // answers an earlier request, as a doubled answer does.
    for (const auto& c : cases())
    {
        const auto step = feed (c, false);
        EXPECT_EQ (step.verdict, Verdict::Ignored) << c.what;
        EXPECT_FALSE (step.afterSystemReset) << c.what;
        EXPECT_FALSE (step.unactedCode) << c.what;
    }
}

TEST (ReplyRules, AnAcceptedAnswerMovesTheStateOneStep)
{
    const DeviceFirmData firmData;
    const struct { Phase phase; Bytes message; int phase2; int sentBytes; int deviceId; } moves[] = {
        { PhaseIdentify,  identityReply (0x52, 0x4B), PhaseVersionUp, 8192, 0x4B },
        { PhaseVersionUp, answer (1, 0x00),           PhaseTransfer,  8192, 0x11 },
        { PhaseTransfer,  answer (2, 0x00),           PhaseTransfer,  8192 + 4096, 0x11 },
        { PhaseProcessed, answer (4, 0x00),           PhaseDone,      8192, 0x11 },
        { PhaseTransfer,  answer (2, 0xFF),           PhaseTransfer,  8192, 0x11 },
    };

    for (const auto& m : moves)
    {
        AwaitedAnswer awaited;
        awaited.phase = m.phase;
        awaited.armed = true;
        awaited.sentBytes = 8192;
        awaited.deviceId = 0x11;

        const auto step = StepOnMessage (awaited, m.message.data(), static_cast<int> (m.message.size()), firmData);
        EXPECT_EQ (step.phase, m.phase2) << "phase " << m.phase;
        EXPECT_EQ (step.sentBytes, m.sentBytes) << "phase " << m.phase;
        EXPECT_EQ (step.deviceId, m.deviceId) << "phase " << m.phase;
    }
}
