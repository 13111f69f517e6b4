// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

/** Turns a raw MIDI byte stream into whole messages, as a MIDI interface does: real-time
    bytes stand alone, even inside a SysEx; any other status byte ends an unfinished SysEx,
    which is handed over cut short, as it came to a device, or dropped, as a computer's
    MIDI input does. */
class MidiByteParser final
{
public:
    using Deliver = std::function<void (const std::uint8_t* data, std::size_t size)>;

    enum class CutSysEx { HandOver, Drop };

    explicit MidiByteParser (Deliver deliverToUse, CutSysEx cutSysExToUse = CutSysEx::HandOver)
        : deliver (std::move (deliverToUse)), cutSysEx (cutSysExToUse) {}

    /** Forgets the message under way, as when bytes of the stream were lost. */
    void reset()
    {
        message.clear();
        expected = 0;
    }

    void take (std::uint8_t byte)
    {
        if (byte >= 0xF8)
        {
            deliver (&byte, 1);
            return;
        }

        if (! message.empty() && message.front() == 0xF0)
        {
            if (byte == 0xF7 || (byte & 0x80) == 0)
            {
                message.push_back (byte);

                if (byte == 0xF7)
                    handOver();

                return;
            }

            if (cutSysEx == CutSysEx::HandOver)
                handOver();
            else
                reset();
        }

        // An end of SysEx without its start is no message.
        if (byte == 0xF7)
        {
            reset();
            return;
        }

        if ((byte & 0x80) != 0)
        {
            message.assign (1, byte);
            expected = byte == 0xF0 ? 0 : dataBytesAfter (byte) + 1;
        }
        else if (! message.empty())
        {
            message.push_back (byte);
        }

        if (expected > 0 && message.size() == expected)
            handOver();
    }

private:
    static std::size_t dataBytesAfter (std::uint8_t status)
    {
        const auto kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 1 : (status >= 0xF0 ? 0 : 2);
    }

    void handOver()
    {
        deliver (message.data(), message.size());
        reset();
    }

    const Deliver deliver;
    const CutSysEx cutSysEx;
    std::vector<std::uint8_t> message;
    std::size_t expected = 0;
};
