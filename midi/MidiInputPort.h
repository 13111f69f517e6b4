// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class MidiInputPort;

/** Receives the messages of an input port: once per complete message, a SysEx whole,
    on the port's own thread (never the message thread), between start() and stop(). */
class MidiInputPortCallback
{
public:
    virtual ~MidiInputPortCallback() = default;

    virtual void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) = 0;

    /** Messages were lost between the last one handed over and the next: the next does not
        directly follow it. On the same thread. */
    virtual void handleMessagesLost (MidiInputPort* /*source*/) {}
};

/** An open MIDI input. Closing it (destruction) stops it first. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual void start() = 0;

    /** After stop() returns no callback is running and none begins. */
    virtual void stop() = 0;
};
