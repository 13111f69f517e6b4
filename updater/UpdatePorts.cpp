// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdatePorts.h"

bool UpdatePorts::open (MidiPortService& ports, int inputIndex, int outputIndex, MidiInputPortCallback& callback)
{
    close();
    engine.restart();

    midiInput = ports.openInput (inputIndex, callback);

    if (midiInput == nullptr)
        return false;

    engine.listenTo (midiInput.get());
    midiInput->start();
    midiOutput = ports.openOutput (outputIndex);

    if (midiOutput == nullptr)
    {
        // Leave no port open behind a failed attempt.
        closeInput();
        return false;
    }

    return true;
}

void UpdatePorts::close()
{
    closeInput();
    midiOutput.reset();
}

void UpdatePorts::closeInput()
{
    // First, so that a callback still running finds the port no longer ours.
    engine.listenTo (nullptr);

    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }
}
