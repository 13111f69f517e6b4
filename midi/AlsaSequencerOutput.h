// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiOutputPort.h"

#include <memory>

/** Opens an output to the sequencer port that JUCE lists as identifier ("client-port"),
    sending through a sequencer client of its own that breaks every SysEx into small
    events and paces them to what a 5-pin DIN device can take. JUCE's own output hands a
    4700-byte SysEx to the sequencer as one event, and the kernel's bridge to a hardware
    port keeps only the first 4096 bytes of it. Events are addressed to that port alone, so
    whoever else subscribes to ours cannot hold them up. Returns nullptr when the port
    cannot be reached. Linux only. */
std::unique_ptr<MidiOutputPort> OpenAlsaSequencerOutput (const juce::String& identifier, const juce::String& clientName);
