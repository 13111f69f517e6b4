// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiOutputPort.h"
#include "WinMmCalls.h"

#include <memory>

/** Opens the Windows MIDI output that JUCE lists as portName, sending through the system's
    MIDI API directly. JUCE's own output hands a whole SysEx over in one buffer, ignores the
    errors it gets back and waits for the driver without a limit; some drivers drop or
    garble long SysEx given in one piece. This one sends 256-byte pieces, one buffer each,
    paced to the rate of a 5-pin DIN wire (nothing tells what is behind a port), waits for
    each buffer with a time limit, fails the send on any error and returns within a few
    milliseconds of a stop request.

    A buffer stays allocated until the driver has given it back or the port is closed.
    Closing resets the device only after a send that was cut short, and then ends the cut
    SysEx with an F7 of its own. While the port is open, the process keeps 1 ms timer
    resolution, even with its window minimised.

    The device is found by its name as JUCE lists it, not by its place in that list: JUCE
    leaves out devices whose caps it cannot read. Returns nullptr when there is no such
    device any more or it cannot be opened. */
std::unique_ptr<MidiOutputPort> OpenWinMmMidiOutput (const juce::String& portName, std::unique_ptr<WinMmCalls> calls);

#if JUCE_WINDOWS
/** The same on the system's own MIDI API (WinMmSystemCalls.cpp). */
std::unique_ptr<MidiOutputPort> OpenWinMmMidiOutput (const juce::String& portName);
#endif
