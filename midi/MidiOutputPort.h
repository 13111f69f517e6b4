#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** An open MIDI output. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Hands the whole message to the MIDI service; does not wait for the device. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};
