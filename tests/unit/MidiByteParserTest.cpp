// SPDX-License-Identifier: GPL-3.0-or-later
// How a raw byte stream is cut into messages, as a MIDI interface does: for the device
// (q5v-emulator --rawmidi), which gets a SysEx cut short as it came, and for the updater's
// input, which gets only whole ones.
#include "../../midi/MidiByteParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// A byte of this value in a stream stands for the loss of what came between (reset()).
constexpr int lost = -1;

std::vector<Bytes> parse (const std::vector<int>& stream, MidiByteParser::CutSysEx cut = MidiByteParser::CutSysEx::HandOver)
{
    std::vector<Bytes> messages;
    MidiByteParser parser ([&messages] (const std::uint8_t* data, std::size_t size) { messages.emplace_back (data, data + size); },
                           cut);

    for (const auto byte : stream)
    {
        if (byte == lost)
            parser.reset();
        else
            parser.take (static_cast<std::uint8_t> (byte));
    }

    return messages;
}
}

TEST (MidiByteParser, CutsTheStreamAsAnInterfaceDoes)
{
    const struct { const char* what; std::vector<int> stream; std::vector<Bytes> messages; } cases[] = {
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
        { "an end without a start",       { 0xF7, 0x90, 0x3C, 0x64 }, { { 0x90, 0x3C, 0x64 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (c.stream), c.messages) << c.what;
}

// The updater's input: what is not read whole is no message, so it can be no answer.
TEST (MidiByteParser, ForTheUpdaterOnlyWholeMessagesCount)
{
    const auto drop = MidiByteParser::CutSysEx::Drop;
    const struct { const char* what; std::vector<int> stream; std::vector<Bytes> messages; } cases[] = {
        { "a whole SysEx",                 { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 }, { { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 } } },
        { "a status cuts a SysEx short",   { 0xF0, 0x52, 0x00, 0x90, 0x3C, 0x64 }, { { 0x90, 0x3C, 0x64 } } },
        { "a new SysEx cuts the old one",  { 0xF0, 0x52, 0xF0, 0x41, 0xF7 }, { { 0xF0, 0x41, 0xF7 } } },
        { "System Reset inside a SysEx",   { 0xF0, 0x52, 0xFF, 0xF7 }, { { 0xFF }, { 0xF0, 0x52, 0xF7 } } },
        { "the middle of a SysEx lost",    { 0xF0, 0x52, 0x00, lost, 0x4B, 0x02, 0x00, 0xF7 }, {} },
        { "a note's data lost",            { 0x90, 0x3C, lost, 0x64, 0xF0, 0x52, 0xF7 }, { { 0xF0, 0x52, 0xF7 } } },
        { "whole messages around a loss",  { 0xF8, lost, 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 },
                                           { { 0xF8 }, { 0xF0, 0x52, 0x00, 0x4B, 0x02, 0x00, 0xF7 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (c.stream, drop), c.messages) << c.what;
}
