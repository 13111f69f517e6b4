// The reply reader on whatever a MIDI input may deliver. The first byte picks the phase
// (low three bits, minus one, so that phases outside the procedure come up too) and
// whether the message gets a leading F0 (bit 3), so that most inputs reach the byte
// checks while unframed messages still turn up. The rest is the message.
#include "FuzzCheck.h"

#include "ReplyReading.h"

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
constexpr unsigned char identifiedModel = 0x4B;

const DeviceFirmData firmData;

bool isResultPhase (int phase) noexcept
{
    return phase == PhaseVersionUp || phase == PhaseTransfer || phase == PhaseProcessed;
}

bool sameReading (const ReplyReading& a, const ReplyReading& b) noexcept
{
    return a.outcome == b.outcome && a.status == b.status && a.deviceId == b.deviceId;
}

// Read from a buffer of exactly size bytes, so that AddressSanitizer catches a read past the end.
ReplyReading readExactly (int phase, const Bytes& message)
{
    const auto copy = std::make_unique<unsigned char[]> (message.size());
    std::copy (message.begin(), message.end(), copy.get());
    return ReadReply (phase, copy.get(), static_cast<int> (message.size()), firmData);
}

void checkOutcomeAndStatusAgree (const ReplyReading& reading)
{
    switch (reading.outcome)
    {
        case ReplyReading::Outcome::Ignored:
            FUZZ_CHECK (reading.status == ReplyPending);
            break;

        case ReplyReading::Outcome::Accepted:
            FUZZ_CHECK (reading.status == ReplyOk);
            break;

        case ReplyReading::Outcome::Rejected:
            FUZZ_CHECK (reading.status == ReplyErrorFF || reading.status == ReplyError0B
                        || reading.status == ReplyWrongManufacturer || reading.status == ReplyWrongModel);
            break;
    }
}

void checkPhaseRules (int phase, const Bytes& message, const ReplyReading& reading)
{
    const int minimum = MinimumReplyLength (phase);
    const bool ignored = reading.outcome == ReplyReading::Outcome::Ignored;

    if (minimum == 0 || static_cast<int> (message.size()) < minimum || message.front() != sysExStart)
        FUZZ_CHECK (ignored);

    if (reading.outcome == ReplyReading::Outcome::Accepted && phase == PhaseIdentify)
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

    if (ignored)
        return;

    if (phase == PhaseIdentify)
        FUZZ_CHECK ((message[replyManufacturerByte] == manufacturerId) == (reading.status != ReplyWrongManufacturer));
    else
        FUZZ_CHECK ((message[replyResultCodeByte] == resultSuccess) == (reading.status == ReplyOk));
}

// The reader promises to look at bytes 0, 5 and 6 only, and at the length only up to the
// phase's minimum: changing anything else, or cutting the message there, changes nothing.
void checkOnlyTheReadBytesMatter (int phase, const Bytes& message, const ReplyReading& reading)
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

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const int phase = (data[0] & phaseBits) - 1;
    Bytes message;

    if ((data[0] & framedBit) != 0)
        message.push_back (sysExStart);

    message.insert (message.end(), data + 1, data + size);

    const auto reading = readExactly (phase, message);

    checkOutcomeAndStatusAgree (reading);

    if (message.empty())
    {
        FUZZ_CHECK (reading.outcome == ReplyReading::Outcome::Ignored);
        return 0;
    }

    checkPhaseRules (phase, message, reading);
    checkOnlyTheReadBytesMatter (phase, message, reading);
    return 0;
}
