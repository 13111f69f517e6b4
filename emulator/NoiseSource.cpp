// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoiseSource.h"

#include "DeviceReplies.h"

#include <utility>

namespace
{
// Another maker's parameter message. Byte 5 is 0x40, which no step takes for a result
// code or for our manufacturer.
const std::vector<std::uint8_t> foreignSysEx { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7 };

// Another maker's (0x7D, the non-commercial ID) message as long as a result reply, with
// 0x00 at byte 5: to an updater that reads byte 5 of any SysEx it is an acknowledgement.
const std::vector<std::uint8_t> foreignLookalike { 0xF0, 0x7D, 0x01, 0x02, 0x03, 0x00, 0xF7 };
}

NoiseSource::NoiseSource (NoiseScript noise)
    : script (std::move (noise))
{
}

void NoiseSource::addBefore (std::vector<OutgoingMessage>& outputs, DeviceStep step,
                             const std::uint8_t* request, std::size_t requestSize, double delayMs) const
{
    for (int copy = 0; copy < script.burst; ++copy)
        addOneOfEach (outputs, step, request, requestSize, delayMs);
}

void NoiseSource::addNotes (std::vector<OutgoingMessage>& outputs, int count, double delayMs)
{
    for (int i = 0; i < count; ++i)
        outputs.push_back ({ i % 2 == 0 ? std::vector<std::uint8_t> { 0x90, 0x3C, 0x64 } : std::vector<std::uint8_t> { 0x80, 0x3C, 0x00 },
                             delayMs, false });
}

void NoiseSource::addOneOfEach (std::vector<OutgoingMessage>& outputs, DeviceStep step,
                                const std::uint8_t* request, std::size_t requestSize, double delayMs) const
{
    const auto add = [&] (std::vector<std::uint8_t> bytes, bool viaOtherPort)
    {
        outputs.push_back ({ std::move (bytes), delayMs, viaOtherPort });
    };

    if (script.notes)
        addNotes (outputs, 2, delayMs);

    if (script.clock)
        add ({ 0xF8 }, false);

    if (script.activeSensing)
        add ({ 0xFE }, false);

    if (script.foreignSysEx)
    {
        add (foreignSysEx, false);
        add (foreignLookalike, false);
    }

    if (script.shortSysEx)
        add (truncatedReplyFor (step), false);

    // Every request comes back, data packets too: a packet's byte 5 is its lowest address
    // group, 0x00, so only an updater that knows its own request can tell it from an
    // acknowledgement.
    if (script.echo)
        add ({ request, request + requestSize }, false);

    if (script.otherPort)
        add (replyFor (step, ScriptedAnswer {}), true);
}
