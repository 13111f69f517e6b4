// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Reads a sequencer port's address as JUCE writes its identifier, "client-port"; false
    for anything else. */
inline bool ParseSequencerAddress (const juce::String& identifier, int& client, int& port)
{
    const auto parts = juce::StringArray::fromTokens (identifier, "-", "");

    if (parts.size() != 2 || ! parts[0].containsOnly ("0123456789") || ! parts[1].containsOnly ("0123456789")
        || parts[0].isEmpty() || parts[1].isEmpty())
        return false;

    client = parts[0].getIntValue();
    port = parts[1].getIntValue();
    return true;
}
