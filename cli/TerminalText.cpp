// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalText.h"

TerminalText::TerminalText (std::ostream& outToUse, std::ostream& errToUse, bool outIsTerminal)
    : out (outToUse), err (errToUse), lines (&outToUse), terminal (outIsTerminal)
{
}

void TerminalText::leaveStdoutToEvents()
{
    lines = &err;
    terminal = false;
}

void TerminalText::event (const std::string& jsonLine)
{
    out << jsonLine << '\n' << std::flush;
}

void TerminalText::line (const juce::String& text)
{
    endLiveLine();
    *lines << text.toRawUTF8() << '\n' << std::flush;
}

void TerminalText::problem (const juce::String& text)
{
    endLiveLine();
    err << "q5v-update: " << text.toRawUTF8() << '\n' << std::flush;
    problemSaid = text;
}

void TerminalText::live (const juce::String& text)
{
    if (! terminal)
        return;

    // Spaces over what a longer line before it left behind.
    const int length = text.length();
    out << '\r' << text.toRawUTF8() << std::string (static_cast<size_t> (juce::jmax (0, liveLength - length)), ' ')
        << std::flush;
    liveLength = juce::jmax (1, length);
}

void TerminalText::liveBlock (const juce::StringArray& rows)
{
    if (! terminal || rows.isEmpty())
        return;

    if (liveRows == 0)
        endLiveLine();

    // Back to the block's first line; each line is then cleared to its end (ESC [ K), since
    // a line may be shorter than the one it replaces. The cursor stays on the last line, as
    // with the single live line, so that endLiveLine() ends either.
    if (liveRows > 1)
        out << "\x1b[" << (liveRows - 1) << 'A';

    for (int i = 0; i < rows.size(); ++i)
        out << '\r' << rows[i].toRawUTF8() << "\x1b[K" << (i + 1 < rows.size() ? "\n" : "");

    out << std::flush;
    liveRows = rows.size();
    liveLength = 1;
}

void TerminalText::endLiveLine()
{
    if (liveLength == 0)
        return;

    out << '\n' << std::flush;
    liveLength = 0;
    liveRows = 0;
}
