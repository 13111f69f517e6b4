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

void TerminalText::endLiveLine()
{
    if (liveLength == 0)
        return;

    out << '\n' << std::flush;
    liveLength = 0;
}
