// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiInputPort.h"
#include "MidiOutputPort.h"

#include <memory>

/** The MIDI ports the panel can choose from. Ports are opened by their index in the
    list read last; an index outside it, or a port that has gone away, gives nullptr.
    Two interfaces of one model have ports of one name; their addresses tell them apart. */
class MidiPortService
{
public:
    virtual ~MidiPortService() = default;

    virtual juce::StringArray readInputNames() = 0;
    virtual juce::StringArray readOutputNames() = 0;

    /** The address of each port in the list read last, in its order: the system's own way
        of telling ports apart, "client:port" on the ALSA sequencer, the device number on
        Windows. Empty where the service has none; a port then goes by its name alone. */
    virtual juce::StringArray inputAddresses()  { return {}; }
    virtual juce::StringArray outputAddresses() { return {}; }

    virtual std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (int index) = 0;
};
