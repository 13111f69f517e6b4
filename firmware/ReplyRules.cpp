// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplyRules.h"

#include "UpdateSteps.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
constexpr unsigned char sysExStart = 0xF0;
constexpr unsigned char sysExEnd = 0xF7;
constexpr unsigned char systemReset = 0xFF;
constexpr int makerByte = 1;
// F0 52 00 4B cc F7: a result answer whose code was split out as System Reset.
constexpr int splitAnswerLength = replyResultCodeByte + 1;

bool isSystemReset (const unsigned char* message, int size) noexcept
{
    return size == 1 && message[0] == systemReset;
}

bool isSysEx (const unsigned char* message, int size) noexcept
{
    return size >= 2 && message[0] == sysExStart;
}

bool awaitsIdentity (const UpdateStep& step) noexcept
{
    return step.answer == StepAnswer::IdentityReply;
}

bool isFromTheMaker (const unsigned char* message) noexcept
{
    return message[makerByte] == manufacturerId;
}

bool isSplitRefusal (const unsigned char* message, int size) noexcept
{
    return size == splitAnswerLength && isFromTheMaker (message) && message[size - 1] == sysExEnd;
}

bool isEcho (const AwaitedAnswer& awaited, const unsigned char* message, int size) noexcept
{
    return awaited.request != nullptr && size == awaited.requestSize
        && std::memcmp (message, awaited.request, static_cast<size_t> (size)) == 0;
}

bool hasEmulatorRevision (const unsigned char* message, int size) noexcept
{
    const auto* revision = message + identityRevisionByte;
    return size >= identityRevisionByte + 4
        && std::equal (std::begin (emulatorRevision), std::end (emulatorRevision), revision);
}

ReplyStep unchanged (const AwaitedAnswer& awaited) noexcept
{
    ReplyStep step;
    step.phase = awaited.phase;
    step.sentBytes = awaited.sentBytes;
    step.deviceId = awaited.deviceId;
    return step;
}

ReplyStep apply (const AwaitedAnswer& awaited, const UpdateStep& awaitedStep, const ReplyReading& reading,
                 const DeviceFirmData& firmData) noexcept
{
    auto step = unchanged (awaited);

    if (reading.verdict == AnswerVerdict::Ignored)
    {
        step.unactedCode = reading.unactedCode;
        return step;
    }

    step.status = reading.status;

    if (reading.verdict == AnswerVerdict::Rejected)
    {
        step.verdict = AnswerVerdict::Rejected;
        return step;
    }

    step.verdict = AnswerVerdict::Accepted;

    const auto nextPhase = static_cast<Phase> (awaited.phase + 1);

    switch (awaitedStep.onAccepted)
    {
        case OnAccepted::TakeModelAndMoveOn:
            step.deviceId = reading.deviceId;
            step.phase = nextPhase;
            break;
        case OnAccepted::MoveOn:
            step.phase = nextPhase;
            break;
        case OnAccepted::CountPacket:
            step.sentBytes += firmData.getPacketSize();
            if (step.sentBytes >= firmData.getRomDataSize())
                step.phase = nextPhase;
            break;
    }

    return step;
}

ReplyStep halt (const AwaitedAnswer& awaited) noexcept
{
    auto step = unchanged (awaited);
    step.verdict = AnswerVerdict::Halted;
    step.status = ReplyNotEmulator;
    return step;
}
}

ReplyStep StepOnMessage (const AwaitedAnswer& awaited, const unsigned char* message, int size,
                         const DeviceFirmData& firmData) noexcept
{
    // Whatever came before the request had left answers an earlier one.
    if (! awaited.armed || size <= 0)
        return unchanged (awaited);

    if (isSystemReset (message, size))
    {
        auto step = unchanged (awaited);
        step.afterSystemReset = true;
        return step;
    }

    const auto* awaitedStep = StepAwaitedIn (awaited.phase);

    // Once the update is done, nothing is an answer.
    if (! isSysEx (message, size) || awaitedStep == nullptr)
        return unchanged (awaited);

    const bool awaitsResultCode = ! awaitsIdentity (*awaitedStep);

    // Before the echo rule: the split refusal of a 6-byte request is byte for byte that request.
    if (awaitsResultCode && awaited.afterSystemReset && isSplitRefusal (message, size))
    {
        unsigned char whole[splitAnswerLength + 1];
        std::copy (message, message + replyResultCodeByte, whole);
        whole[replyResultCodeByte] = resultFailureFF;
        whole[splitAnswerLength] = sysExEnd;
        return apply (awaited, *awaitedStep, ReadReply (*awaitedStep, whole, splitAnswerLength + 1, firmData), firmData);
    }

    if (isEcho (awaited, message, size))
        return unchanged (awaited);

    // A manufacturer's message begins with its maker's ID, so this never refuses the device's own.
    if (awaitsResultCode && ! isFromTheMaker (message))
        return unchanged (awaited);

    const auto reading = ReadReply (*awaitedStep, message, size, firmData);

    if (awaitsIdentity (*awaitedStep) && reading.verdict == AnswerVerdict::Accepted
        && awaited.onlyTheEmulator && ! hasEmulatorRevision (message, size))
        return halt (awaited);

    return apply (awaited, *awaitedStep, reading, firmData);
}
