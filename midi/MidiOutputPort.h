// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DinWire.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** What a send needs from its caller while the message leaves. */
struct SendControl
{
    /** Polled while a send waits (pacing, a full queue); true ends the send at once,
        with the rest of the message unsent. */
    std::function<bool()> stopRequested;

    /** Called once, just before the piece that carries the message's last byte is handed
        to the MIDI service: no answer to the message can come before that. */
    std::function<void()> lastPieceLeaving;
};

/** An open MIDI output. */
class MidiOutputPort
{
public:
    enum class SendResult
    {
        Sent,     // the whole message went to the MIDI service
        Stopped,  // a stop was requested; the rest of the message was not sent
        Failed    // the MIDI service refused it; the rest of the message was not sent
    };

    virtual ~MidiOutputPort() = default;

    /** Blocks until the whole message, paced, is in the MIDI service's hands: a data
        packet takes about 1.5 s. Does not wait for the device. A service that is only busy
        is waited for, never given up on in silence. */
    virtual SendResult sendMessageBlocking (const juce::MidiMessage& message, const SendControl& control) = 0;

    /** How long byteCount bytes take to leave through this port, at the pace it holds them
        to: a system port's is a DIN wire's. */
    virtual double secondsToSend (int byteCount) const { return byteCount / dinWireBytesPerSecond; }
};
