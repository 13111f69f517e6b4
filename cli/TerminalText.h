// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** Where q5v-update writes: whole lines on stdout and stderr, and on a terminal one live
    line that is redrawn in place. A line written while the live line is up goes below it,
    so neither tears the other. With --json stdout belongs to the events alone, and the
    lines for people go to stderr. */
class TerminalText final
{
public:
    TerminalText (std::ostream& out, std::ostream& err, bool outIsTerminal);

    /** One line on stdout. */
    void line (const juce::String& text);

    /** One line on stderr, after the program's name: a problem or a warning. */
    void problem (const juce::String& text);

    /** The text of the last problem() line; empty if none came. */
    const juce::String& lastProblem() const noexcept { return problemSaid; }

    /** From now on line() writes to stderr and there is no live line: stdout is left to
        event(). Called before anything is written. */
    void leaveStdoutToEvents();

    /** One event line on stdout, as it is. */
    void event (const std::string& jsonLine);

    /** Redraws the live line; does nothing where stdout is not a terminal. */
    void live (const juce::String& text);

    /** Redraws a block of live lines, one for each of several things going on at once, in
        place of the block drawn before (the same number of lines); does nothing where stdout
        is not a terminal. A line written meanwhile ends the block, and the next one is
        drawn below it. */
    void liveBlock (const juce::StringArray& rows);

    /** Ends the live line, if one is up, so that the next text starts on a line of its own. */
    void endLiveLine();

    bool isTerminal() const noexcept { return terminal; }

private:
    std::ostream& out;
    std::ostream& err;
    std::ostream* lines;   // where line() writes: out, or err once stdout is the events'
    bool terminal;
    juce::String problemSaid;
    int liveLength = 0;   // characters of the live line now shown; 0: none is up
    int liveRows = 0;     // lines of the live block now shown; 0: none is up

    JUCE_DECLARE_NON_COPYABLE (TerminalText)
};
