// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

/** One message the device sends (an answer or noise), when, and on which port. */
struct OutgoingMessage
{
    std::vector<std::uint8_t> bytes;  // one whole MIDI message (a SysEx with F0..F7, or a short message)
    double delayMs = 0.0;             // after receipt of the request that caused it (cumulative,
                                      // non-decreasing in the returned order)
    bool viaOtherPort = false;
};
