// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiOutputPort.h"

#include <memory>

/** Opens the Windows MIDI output that JUCE lists as identifier, sending through the
    system's MIDI API directly. JUCE's own output hands a whole SysEx over in one buffer,
    ignores the errors it gets back and waits for the driver without a limit; some drivers
    drop or garble long SysEx given in one piece. This one sends 256-byte pieces, one
    buffer each, paced to the rate of a 5-pin DIN wire (nothing tells what is behind a
    port), waits for each buffer with a time limit and fails the send on any error.
    Returns nullptr when the port cannot be opened. Windows only. */
std::unique_ptr<MidiOutputPort> OpenWinMmMidiOutput (const juce::String& identifier);
