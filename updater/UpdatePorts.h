// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UpdateEngine.h"

#include "../midi/MidiPortService.h"

#include <memory>

/** The input and output one update runs on, joined to its engine. Both front ends open and
    close them here, so that the order holds everywhere: the input is listened to and started
    before the output opens, and on closing the engine lets go of it before it is stopped,
    since a port's stop() does not wait for a running callback on every platform. */
class UpdatePorts final
{
public:
    explicit UpdatePorts (UpdateEngine& engineToUse) : engine (engineToUse) {}
    ~UpdatePorts() { close(); }

    /** Closes what was open, restarts the engine and opens the ports at these places in the
        lists, the input calling back callback. False, with nothing left open, if either
        cannot be opened. */
    bool open (MidiPortService& ports, int inputIndex, int outputIndex, MidiInputPortCallback& callback);

    /** The open output; only after open() said true and before close(). */
    MidiOutputPort& output() const noexcept { return *midiOutput; }

    void close();

private:
    void closeInput();

    UpdateEngine& engine;
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;

    JUCE_DECLARE_NON_COPYABLE (UpdatePorts)
};
