// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** Where q5v-update writes: whole lines on stdout and stderr, and on a terminal one live
    line that is redrawn in place. A line written while the live line is up goes below it,
    so neither tears the other. */
class TerminalText final
{
public:
    TerminalText (std::ostream& out, std::ostream& err, bool outIsTerminal);

    /** One line on stdout. */
    void line (const juce::String& text);

    /** One line on stderr, after the program's name: a problem or a warning. */
    void problem (const juce::String& text);

    /** Redraws the live line; does nothing where stdout is not a terminal. */
    void live (const juce::String& text);

    /** Ends the live line, if one is up, so that the next text starts on a line of its own. */
    void endLiveLine();

    bool isTerminal() const noexcept { return terminal; }

private:
    std::ostream& out;
    std::ostream& err;
    const bool terminal;
    int liveLength = 0;   // characters of the live line now shown; 0: none is up

    JUCE_DECLARE_NON_COPYABLE (TerminalText)
};
