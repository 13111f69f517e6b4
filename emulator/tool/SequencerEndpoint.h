// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceEndpoint.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The device as a port pair of its own on the system's MIDI service. */
class SequencerEndpoint final : public DeviceEndpoint,
                                private juce::MidiInputCallback
{
public:
    using DeviceEndpoint::DeviceEndpoint;

    /** Creates the input and output named name. */
    bool open (const std::string& name) override;
    void close() override;

private:
    // Called on the MIDI service's input thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;
};
