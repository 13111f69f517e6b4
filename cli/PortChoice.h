// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortList.h"

/** The port a name or an address given on the command line stands for, or why it stands
    for none. */
struct PortChoice
{
    int index = -1;          // in the list searched; -1 if nothing was chosen
    juce::String problem;    // one line, naming the ports to choose from, when index is -1

    bool chosen() const noexcept { return index >= 0; }
};

/** True for what reads as an address: "128:0", or a bare number ("128", or "3" for the
    device number on Windows). Such a value is never taken for part of a name: "1" would be
    held by every "USB MIDI 1". */
bool IsPortAddress (const juce::String& wanted);

/** Chooses the port of ports that wanted stands for. An address chooses the port at
    exactly that address; a bare number also the one port of that sequencer client. A name
    chooses the port of exactly that name, else the one whose name holds wanted in any case.
    None, or more than one, chooses nothing: an update must never go to a port the user did
    not mean. kind ("input", "output") goes in the problem. */
PortChoice ChoosePort (const PortList& ports, const juce::String& wanted, const juce::String& kind);
