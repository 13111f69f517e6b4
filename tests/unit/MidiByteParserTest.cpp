// SPDX-License-Identifier: GPL-3.0-or-later
// How q5v-emulator --rawmidi cuts a raw byte stream into messages, as a MIDI interface does.
#include "tool/MidiByteParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> parse (const Bytes& stream)
{
    std::vector<Bytes> messages;
    MidiByteParser parser ([&messages] (const std::uint8_t* data, std::size_t size) { messages.emplace_back (data, data + size); });

    for (const auto byte : stream)
        parser.take (byte);

    return messages;
}
}

TEST (MidiByteParser, CutsTheStreamAsAnInterfaceDoes)
{
    const struct { const char* what; Bytes stream; std::vector<Bytes> messages; } cases[] = {
        { "a note",                       { 0x90, 0x3C, 0x64 }, { { 0x90, 0x3C, 0x64 } } },
        { "one data byte after C0 and D0", { 0xC0, 0x05, 0xD0, 0x10 }, { { 0xC0, 0x05 }, { 0xD0, 0x10 } } },
        { "a whole SysEx",                { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 }, { { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 } } },
        { "clock inside a SysEx",         { 0xF0, 0x52, 0xF8, 0x00, 0xF7 }, { { 0xF8 }, { 0xF0, 0x52, 0x00, 0xF7 } } },
        { "System Reset inside a SysEx",  { 0xF0, 0x52, 0xFF, 0xF7 }, { { 0xFF }, { 0xF0, 0x52, 0xF7 } } },
        { "a status cuts a SysEx short",  { 0xF0, 0x52, 0x00, 0x90, 0x3C, 0x64 }, { { 0xF0, 0x52, 0x00 }, { 0x90, 0x3C, 0x64 } } },
        { "a new SysEx cuts the old one", { 0xF0, 0x52, 0xF0, 0x41, 0xF7 }, { { 0xF0, 0x52 }, { 0xF0, 0x41, 0xF7 } } },
        { "tune request stands alone",    { 0xF6, 0x90, 0x3C, 0x64 }, { { 0xF6 }, { 0x90, 0x3C, 0x64 } } },
        { "data without a status",        { 0x3C, 0x64, 0x90, 0x3C, 0x64, 0x3C }, { { 0x90, 0x3C, 0x64 } } },
        { "an unfinished SysEx waits",    { 0xF0, 0x52, 0x00 }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (c.stream), c.messages) << c.what;
}
