// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplyReading.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Outcome = AnswerVerdict;

std::vector<unsigned char> identityReply (unsigned char manufacturer, unsigned char model)
{
    return { 0xF0, 0x7E, 0x00, 0x06, 0x02, manufacturer, model, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0x00, 0xF7 };
}

std::vector<unsigned char> resultReply (unsigned char command, unsigned char code)
{
    return { 0xF0, 0x52, 0x00, 0x4B, command, code, 0xF7 };
}
}

TEST (ReplyReading, MinimumLengthPerPhase)
{
    EXPECT_EQ (MinimumReplyLength (PhaseIdentify), 7);
    EXPECT_EQ (MinimumReplyLength (PhaseVersionUp), 6);
    EXPECT_EQ (MinimumReplyLength (PhaseTransfer), 6);
    EXPECT_EQ (MinimumReplyLength (PhaseProcessed), 6);
    EXPECT_EQ (MinimumReplyLength (PhaseDone), 0);
}

TEST (ReplyReading, EachPhaseReadsItsBytes)
{
    const struct
    {
        const char* what;
        Phase phase;
        std::vector<unsigned char> message;
        Outcome outcome;
        int status;
        int deviceId;
    } cases[] = {
        { "identity accepted",            PhaseIdentify, identityReply (0x52, 0x4B), Outcome::Accepted, ReplyOk, 0x4B },
        { "identity of another model",    PhaseIdentify, identityReply (0x52, 0x4C), Outcome::Rejected, ReplyWrongModel, 0 },
        { "identity of another maker",    PhaseIdentify, identityReply (0x41, 0x4B), Outcome::Rejected, ReplyWrongManufacturer, 0 },
        { "7 bytes are enough",           PhaseIdentify, { 0xF0, 0, 0, 0, 0, 0x52, 0x4B }, Outcome::Accepted, ReplyOk, 0x4B },
        { "6 bytes while identifying",    PhaseIdentify, { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, Outcome::Ignored, ReplyPending, 0 },
        { "6-byte echo of a maker's msg", PhaseIdentify, { 0xF0, 0x52, 0x00, 0x4B, 0x01, 0xF7 }, Outcome::Ignored, ReplyPending, 0 },
        { "version-up success",           PhaseVersionUp, resultReply (1, 0x00), Outcome::Accepted, ReplyOk, 0 },
        { "version-up FF",                PhaseVersionUp, resultReply (1, 0xFF), Outcome::Rejected, ReplyErrorFF, 0 },
        { "version-up 0B",                PhaseVersionUp, resultReply (1, 0x0B), Outcome::Rejected, ReplyError0B, 0 },
        { "version-up 01 ignored",        PhaseVersionUp, resultReply (1, 0x01), Outcome::Ignored, ReplyPending, 0 },
        { "6 bytes are enough after",     PhaseVersionUp, { 0xF0, 0, 0, 0, 0, 0x00 }, Outcome::Accepted, ReplyOk, 0 },
        { "5 bytes are too short",        PhaseVersionUp, { 0xF0, 0x52, 0x00, 0x4B, 0xF7 }, Outcome::Ignored, ReplyPending, 0 },
        { "packet acknowledged",          PhaseTransfer, resultReply (2, 0x00), Outcome::Accepted, ReplyOk, 0 },
        { "packet refused",               PhaseTransfer, resultReply (2, 0xFF), Outcome::Rejected, ReplyErrorFF, 0 },
        { "packet 0B ignored",            PhaseTransfer, resultReply (2, 0x0B), Outcome::Ignored, ReplyPending, 0 },
        { "short echo in transfer",       PhaseTransfer, { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0xF7 }, Outcome::Ignored, ReplyPending, 0 },
        { "processed success",            PhaseProcessed, resultReply (4, 0x00), Outcome::Accepted, ReplyOk, 0 },
        { "processed FF",                 PhaseProcessed, resultReply (4, 0xFF), Outcome::Rejected, ReplyErrorFF, 0 },
        { "processed 0B",                 PhaseProcessed, resultReply (4, 0x0B), Outcome::Rejected, ReplyError0B, 0 },
        { "processed 7F ignored",         PhaseProcessed, resultReply (4, 0x7F), Outcome::Ignored, ReplyPending, 0 },
        { "anything once done",           PhaseDone, resultReply (4, 0x00), Outcome::Ignored, ReplyPending, 0 },
        { "not a SysEx",                  PhaseVersionUp, { 0x90, 0x3C, 0x64, 0x00, 0x00, 0x00, 0x00 }, Outcome::Ignored, ReplyPending, 0 },
    };

    const DeviceFirmData firmData;

    for (const auto& c : cases)
    {
        const auto reading = ReadReply (c.phase, c.message.data(), (int) c.message.size(), firmData);
        EXPECT_EQ (reading.verdict, c.outcome) << c.what;

        if (reading.verdict != Outcome::Ignored)
        {
            EXPECT_EQ (reading.status, c.status) << c.what;
        }

        if (reading.verdict == Outcome::Accepted && c.phase == PhaseIdentify)
        {
            EXPECT_EQ (reading.deviceId, c.deviceId) << c.what;
        }
    }
}
