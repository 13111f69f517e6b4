// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplyReading.h"

namespace
{
constexpr int identityReplyMinimum = replyModelByte + 1;
constexpr int resultReplyMinimum = replyResultCodeByte + 1;

ReplyReading accepted (int deviceId = 0) noexcept { return { AnswerVerdict::Accepted, ReplyOk, deviceId }; }
ReplyReading rejected (int status) noexcept       { return { AnswerVerdict::Rejected, status, 0 }; }
ReplyReading ignored() noexcept                   { return {}; }
ReplyReading unacted (int code) noexcept          { return { AnswerVerdict::Ignored, ReplyPending, 0, code }; }

ReplyReading readIdentityReply (const unsigned char* message, const DeviceFirmData& firmData) noexcept
{
    if (message[replyManufacturerByte] != manufacturerId)
        return rejected (ReplyWrongManufacturer);

    for (int i = 0; i < firmData.getDeviceNum(); ++i)
    {
        const int model = firmData.getDeviceId (i) & 0xFF;

        if (message[replyModelByte] == model)
            return accepted (model);
    }

    return rejected (ReplyWrongModel);
}

// 0x0B is a refusal of update mode or of the final request; to a data packet it is
// not an answer the updater acts on, so there it is ignored like any unknown code.
ReplyReading readResultCode (unsigned char code, bool errorCode0BCounts) noexcept
{
    switch (code)
    {
        case resultSuccess:   return accepted();
        case resultFailureFF: return rejected (ReplyErrorFF);
        case resultFailure0B: return errorCode0BCounts ? rejected (ReplyError0B) : unacted (code);
        // F7 where the code belongs ends a reply that has none: no code at all.
        default:              return code == 0xF7 ? ignored() : unacted (code);
    }
}
}

int MinimumReplyLength (const UpdateStep& step) noexcept
{
    return step.answer == StepAnswer::IdentityReply ? identityReplyMinimum : resultReplyMinimum;
}

int MinimumReplyLength (Phase phase) noexcept
{
    const auto* step = StepAwaitedIn (phase);
    return step == nullptr ? 0 : MinimumReplyLength (*step);
}

ReplyReading ReadReply (const UpdateStep& step, const unsigned char* message, int size,
                        const DeviceFirmData& firmData) noexcept
{
    if (size < MinimumReplyLength (step) || message[0] != 0xF0)
        return ignored();

    switch (step.answer)
    {
        case StepAnswer::IdentityReply:    return readIdentityReply (message, firmData);
        case StepAnswer::ResultCode:       return readResultCode (message[replyResultCodeByte], true);
        case StepAnswer::PacketResultCode: return readResultCode (message[replyResultCodeByte], false);
    }

    return ignored();
}

ReplyReading ReadReply (Phase phase, const unsigned char* message, int size, const DeviceFirmData& firmData) noexcept
{
    const auto* step = StepAwaitedIn (phase);
    return step == nullptr ? ignored() : ReadReply (*step, message, size, firmData);
}
