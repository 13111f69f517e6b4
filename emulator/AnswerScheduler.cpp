// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnswerScheduler.h"

#include "DeviceReplies.h"

#include <algorithm>
#include <utility>

namespace
{
// One byte on a DIN MIDI line: 10 bits at 31250 baud.
constexpr double dinByteMs = 0.32;

constexpr std::uint8_t systemReset = 0xFF;

// A MIDI input parser takes 0xFF, wherever it comes, for the System Reset status byte and
// hands it over at once as a message of its own; the SysEx around it arrives without it
// when its F7 does. Each output becomes those messages, at its own delay and in that order.
std::vector<OutgoingMessage> splitOutSystemResets (std::vector<OutgoingMessage> outputs)
{
    std::vector<OutgoingMessage> split;

    for (auto& output : outputs)
    {
        auto& bytes = output.bytes;
        const bool sysEx = ! bytes.empty() && bytes.front() == 0xF0;
        const auto resets = std::count (bytes.begin(), bytes.end(), systemReset);

        for (std::ptrdiff_t i = 0; sysEx && i < resets; ++i)
            split.push_back ({ { systemReset }, output.delayMs, output.viaOtherPort });

        if (sysEx)
            bytes.erase (std::remove (bytes.begin(), bytes.end(), systemReset), bytes.end());

        split.push_back (std::move (output));
    }

    return split;
}
}

AnswerScheduler::AnswerScheduler (FaultScript faultScript)
    : script (std::move (faultScript)),
      noise (script.noise)
{
}

std::vector<OutgoingMessage> AnswerScheduler::schedule (DeviceStep step, int packetIndex, const ScriptedAnswer& normal,
                                                     const std::uint8_t* request, std::size_t requestSize) const
{
    std::vector<OutgoingMessage> outputs;

    if (script.silent)
        return outputs;

    double fixedMs = script.replyDelayMs;

    if (step == DeviceStep::Packet)
        fixedMs += script.flashWriteMs;

    // An answer arrives once the request and every answer up to it have crossed the wire.
    std::size_t wireBytes = requestSize;
    double answerDelaysMs = 0.0;

    for (const auto& answer : answersFor (step, packetIndex, normal))
    {
        auto bytes = replyFor (step, answer, script.softwareRevision, script.deviceId);
        wireBytes += bytes.size();
        answerDelaysMs += std::max (0.0, answer.delayMs);   // negative would break the ordering

        const double delayMs = fixedMs + answerDelaysMs
                             + (script.dinPacing ? dinByteMs * static_cast<double> (wireBytes) : 0.0);

        noise.addBefore (outputs, step, request, requestSize, delayMs);
        NoiseSource::addNotes (outputs, answer.notesBefore, delayMs);
        outputs.push_back ({ std::move (bytes), delayMs, false });
    }

    return script.splitSystemReset ? splitOutSystemResets (std::move (outputs)) : outputs;
}

std::vector<ScriptedAnswer> AnswerScheduler::answersFor (DeviceStep step, int packetIndex,
                                                       const ScriptedAnswer& normal) const
{
    for (const auto& fault : script.faults)
        if (fault.step == step && (step != DeviceStep::Packet || fault.packet < 0 || fault.packet == packetIndex))
            return fault.answers;

    return { normal };
}
