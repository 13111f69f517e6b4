// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../midi/MidiPortService.h"

/** A computer without a MIDI service: no ports at all. Standing in for the system's ports
    there, it spares the user the toolkit's complaints about a service it cannot reach. */
class NoMidiPorts final : public MidiPortService
{
public:
    juce::StringArray readInputNames() override  { return {}; }
    juce::StringArray readOutputNames() override { return {}; }

    std::unique_ptr<MidiInputPort> openInput (int, MidiInputPortCallback&) override { return nullptr; }
    std::unique_ptr<MidiOutputPort> openOutput (int) override                       { return nullptr; }
};
