// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceReplies.h"

namespace
{
std::uint8_t lowSevenBits (int value)
{
    return static_cast<std::uint8_t> (value & 0x7F);
}
}

std::uint8_t commandOf (DeviceStep step)
{
    switch (step)
    {
        case DeviceStep::VersionUp: return 0x01;
        case DeviceStep::Packet:    return 0x02;
        case DeviceStep::Processed: return 0x04;
        case DeviceStep::Identify:  break;
    }

    return 0x00;
}

std::vector<std::uint8_t> replyFor (DeviceStep step, const ScriptedAnswer& answer, const SoftwareRevision& revision,
                                    std::uint8_t deviceId)
{
    if (step == DeviceStep::Identify)
    {
        // F0 7E <device id> 06 02, manufacturer, family code (LSB first), family member,
        // software revision, F7. Fault scripts may ask for any manufacturer, model or
        // revision, but the bytes must stay 7-bit to be a SysEx at all.
        return { 0xF0, 0x7E, lowSevenBits (deviceId), 0x06, 0x02,
                 lowSevenBits (answer.manufacturer),
                 lowSevenBits (answer.model), 0x00,
                 0x00, 0x00,
                 lowSevenBits (revision[0]), lowSevenBits (revision[1]),
                 lowSevenBits (revision[2]), lowSevenBits (revision[3]),
                 0xF7 };
    }

    // The code is kept whole: 0xFF is the device's real failure code. In-memory ports
    // carry it through unchanged; FaultScript::splitSystemReset delivers it as a real
    // MIDI input would.
    return { 0xF0, deviceManufacturerId, 0x00, deviceModelId, commandOf (step),
             static_cast<std::uint8_t> (answer.code & 0xFF), 0xF7 };
}

std::vector<std::uint8_t> truncatedReplyFor (DeviceStep step)
{
    if (step == DeviceStep::Identify)
        return { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7 };

    return { 0xF0, deviceManufacturerId, 0x00, deviceModelId, commandOf (step), 0xF7 };
}
