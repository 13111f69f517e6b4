// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The port a name given on the command line stands for, or why it stands for none. */
struct PortChoice
{
    int index = -1;          // in the list searched; -1 if the name chose none
    juce::String problem;    // one line, listing the ports there are, when index is -1

    bool chosen() const noexcept { return index >= 0; }
};

/** Chooses the port of names that wanted names: the one named exactly, else the one whose
    name holds wanted in any case. None, or more than one, chooses nothing: an update must
    never go to a port the user did not mean. kind ("input", "output") goes in the problem. */
PortChoice ChoosePort (const juce::StringArray& names, const juce::String& wanted, const juce::String& kind);

/** "A", "B" for a problem line; "none" for no names. */
juce::String QuotedNames (const juce::StringArray& names);
