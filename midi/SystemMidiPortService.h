// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPortService.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The operating system's MIDI ports, through JUCE. */
class SystemMidiPortService final : public MidiPortService
{
public:
    SystemMidiPortService() = default;

    juce::StringArray readInputNames() override;
    juce::StringArray readOutputNames() override;
    juce::StringArray inputAddresses() override  { return addressesOf (inputs); }
    juce::StringArray outputAddresses() override { return addressesOf (outputs); }

    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;

private:
    static juce::StringArray addressesOf (const juce::Array<juce::MidiDeviceInfo>& devices);

    // The devices as they were listed, so that index i stays the i-th name shown.
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemMidiPortService)
};
