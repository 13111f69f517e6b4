// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiInputPort.h"

#include <memory>

/** Opens an input from the sequencer port that JUCE lists as identifier ("client-port"),
    through a sequencer client of its own whose input queue holds as many events as the
    kernel lets one client queue, read on a thread of its own as soon as events come. JUCE's input keeps the default queue, a tenth of that, which a
    burst of notes just before an answer overflowed: the kernel then drops everything
    queued, the answer too. When that still happens, nothing read around the loss is handed
    on: only messages known to be whole reach the callback. Returns nullptr when the port
    cannot be reached. Linux only. */
std::unique_ptr<MidiInputPort> OpenAlsaSequencerInput (const juce::String& identifier, const juce::String& clientName,
                                                       MidiInputPortCallback& callback);
