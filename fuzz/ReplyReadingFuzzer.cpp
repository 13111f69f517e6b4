// SPDX-License-Identifier: GPL-3.0-or-later
// The reply reader on whatever a MIDI input may deliver. The first byte picks the phase
// (low three bits, minus one, so that phases outside the procedure come up too) and
// whether the message gets a leading F0 (bit 3), so that most inputs reach the byte
// checks while unframed messages still turn up. Bits 4 to 6 set the rest of what the
// reply rules know: whether the wait is armed, whether a System Reset came just before,
// and whether the build holds the placeholder. The rest is the message.
#include "FuzzCheck.h"

#include "ReplyReading.h"
#include "ReplyRules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

constexpr unsigned char sysExStart = 0xF0;
constexpr std::uint8_t phaseBits = 0x07;
constexpr std::uint8_t framedBit = 0x08;
constexpr std::uint8_t armedBit = 0x10;
constexpr std::uint8_t afterResetBit = 0x20;
constexpr std::uint8_t placeholderBit = 0x40;

// The request the rules compare with for echoes: the version-up request.
const Bytes request { 0xF0, 0x52, 0x00, 0x4B, 0x01, 0xF7 };
constexpr unsigned char identifiedModel = 0x4B;

const DeviceFirmData firmData;

bool isResultPhase (Phase phase) noexcept
{
    return phase == PhaseVersionUp || phase == PhaseTransfer || phase == PhaseProcessed;
}

bool sameReading (const ReplyReading& a, const ReplyReading& b) noexcept
{
    return a.verdict == b.verdict && a.status == b.status && a.deviceId == b.deviceId && a.unactedCode == b.unactedCode;
}

// Read from a buffer of exactly size bytes, so that AddressSanitizer catches a read past the end.
ReplyReading readExactly (Phase phase, const Bytes& message)
{
    const auto copy = std::make_unique<unsigned char[]> (message.size());
    std::copy (message.begin(), message.end(), copy.get());
    return ReadReply (phase, copy.get(), static_cast<int> (message.size()), firmData);
}

void checkOutcomeAndStatusAgree (const ReplyReading& reading)
{
    switch (reading.verdict)
    {
        case AnswerVerdict::Ignored:
            FUZZ_CHECK (reading.status == ReplyPending);
            break;

        case AnswerVerdict::Accepted:
            FUZZ_CHECK (reading.status == ReplyOk);
            break;

        case AnswerVerdict::Rejected:
            FUZZ_CHECK (reading.status == ReplyErrorFF || reading.status == ReplyError0B
                        || reading.status == ReplyWrongManufacturer || reading.status == ReplyWrongModel);
            break;
    }
}

void checkPhaseRules (Phase phase, const Bytes& message, const ReplyReading& reading)
{
    const int minimum = MinimumReplyLength (phase);
    const bool ignored = reading.verdict == AnswerVerdict::Ignored;

    if (minimum == 0 || static_cast<int> (message.size()) < minimum || message.front() != sysExStart)
        FUZZ_CHECK (ignored);

    if (reading.verdict == AnswerVerdict::Accepted && phase == PhaseIdentify)
        FUZZ_CHECK (reading.deviceId == identifiedModel);
    else
        FUZZ_CHECK (reading.deviceId == 0);

    if (reading.status == ReplyWrongManufacturer || reading.status == ReplyWrongModel)
        FUZZ_CHECK (phase == PhaseIdentify);

    if (reading.status == ReplyErrorFF || reading.status == ReplyError0B)
        FUZZ_CHECK (isResultPhase (phase));

    // To a data packet 0x0B is no answer the updater acts on.
    if (phase == PhaseTransfer)
        FUZZ_CHECK (reading.status != ReplyError0B);

    // A code is noted as not acted on only where it decided nothing, and it is byte 5.
    if (reading.unactedCode)
        FUZZ_CHECK (ignored && isResultPhase (phase) && *reading.unactedCode == message[replyResultCodeByte]);

    if (ignored)
        return;

    if (phase == PhaseIdentify)
        FUZZ_CHECK ((message[replyManufacturerByte] == manufacturerId) == (reading.status != ReplyWrongManufacturer));
    else
        FUZZ_CHECK ((message[replyResultCodeByte] == resultSuccess) == (reading.status == ReplyOk));
}

// The reader promises to look at bytes 0, 5 and 6 only, and at the length only up to the
// phase's minimum: changing anything else, or cutting the message there, changes nothing.
void checkOnlyTheReadBytesMatter (Phase phase, const Bytes& message, const ReplyReading& reading)
{
    Bytes changed = message;

    for (size_t i = 1; i < changed.size(); ++i)
        if (i != replyManufacturerByte && i != replyModelByte)
            changed[i] = static_cast<unsigned char> (changed[i] ^ 0x5A);

    FUZZ_CHECK (sameReading (readExactly (phase, changed), reading));

    const auto minimum = static_cast<size_t> (MinimumReplyLength (phase));

    if (minimum > 0 && message.size() > minimum)
        FUZZ_CHECK (sameReading (readExactly (phase, Bytes (message.begin(), message.begin() + (std::ptrdiff_t) minimum)),
                                 reading));
}
}

ReplyStep stepExactly (const AwaitedAnswer& awaited, const Bytes& message)
{
    const auto copy = std::make_unique<unsigned char[]> (message.size());
    std::copy (message.begin(), message.end(), copy.get());
    return StepOnMessage (awaited, copy.get(), static_cast<int> (message.size()), firmData);
}

int phaseAfterAnswer (Phase phase) noexcept
{
    return phase == PhaseTransfer ? phase : phase + 1;
}

// The rules only ever set a message aside, or move the state one step for an answer.
void checkReplyRules (std::uint8_t flags, Phase phase, const Bytes& message)
{
    AwaitedAnswer awaited;
    awaited.phase = phase;
    awaited.sentBytes = 4096;
    awaited.deviceId = identifiedModel;
    awaited.armed = (flags & armedBit) != 0;
    awaited.afterSystemReset = (flags & afterResetBit) != 0;
    awaited.onlyTheEmulator = (flags & placeholderBit) != 0;
    awaited.request = request.data();
    awaited.requestSize = static_cast<int> (request.size());

    const auto step = stepExactly (awaited, message);
    using Verdict = AnswerVerdict;

    if (! awaited.armed)
        FUZZ_CHECK (step.verdict == Verdict::Ignored && ! step.afterSystemReset);

    if (step.afterSystemReset)
        FUZZ_CHECK (message.size() == 1 && message.front() == 0xFF && step.verdict == Verdict::Ignored);

    if (message == request && ! awaited.afterSystemReset)
        FUZZ_CHECK (step.verdict == Verdict::Ignored);

    switch (step.verdict)
    {
        case Verdict::Ignored:
        case Verdict::Rejected:
            FUZZ_CHECK (step.phase == phase && step.sentBytes == awaited.sentBytes && step.deviceId == awaited.deviceId);
            FUZZ_CHECK (step.verdict == Verdict::Ignored || step.status != ReplyOk);
            break;

        case Verdict::Accepted:
            FUZZ_CHECK (step.status == ReplyOk && step.phase == phaseAfterAnswer (phase));
            FUZZ_CHECK (step.sentBytes == awaited.sentBytes + (phase == PhaseTransfer ? firmData.getPacketSize() : 0));
            // While a result code is awaited only the maker's own SysEx answers.
            FUZZ_CHECK (! isResultPhase (phase) || message[1] == manufacturerId);
            break;

        case Verdict::Halted:
            FUZZ_CHECK (phase == PhaseIdentify && awaited.onlyTheEmulator && step.status == ReplyNotEmulator);
            break;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // -1 to 6: the phases, and values no phase has, in which nothing may be accepted.
    const auto phase = static_cast<Phase> ((data[0] & phaseBits) - 1);
    Bytes message;

    if ((data[0] & framedBit) != 0)
        message.push_back (sysExStart);

    message.insert (message.end(), data + 1, data + size);

    const auto reading = readExactly (phase, message);

    checkOutcomeAndStatusAgree (reading);
    checkReplyRules (data[0], phase, message);

    if (message.empty())
    {
        FUZZ_CHECK (reading.verdict == AnswerVerdict::Ignored);
        return 0;
    }

    checkPhaseRules (phase, message, reading);
    checkOnlyTheReadBytesMatter (phase, message, reading);
    return 0;
}
