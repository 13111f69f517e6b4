// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutgoingMessage.h"
#include "FaultScript.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** The unrelated traffic a script asks for, as it would reach the updater between the
    device's answers on a busy MIDI line. */
class NoiseSource
{
public:
    explicit NoiseSource (NoiseScript script);

    /** Appends the noise that goes just before one answer at step to request, all at delayMs. */
    void addBefore (std::vector<OutgoingMessage>& outputs, DeviceStep step,
                    const std::uint8_t* request, std::size_t requestSize, double delayMs) const;

    /** Appends count note messages (on and off by turns), all at delayMs. */
    static void addNotes (std::vector<OutgoingMessage>& outputs, int count, double delayMs);

private:
    void addOneOfEach (std::vector<OutgoingMessage>& outputs, DeviceStep step,
                       const std::uint8_t* request, std::size_t requestSize, double delayMs) const;

    NoiseScript script;
};
