// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** The byte rate of a 5-pin DIN MIDI wire: 31250 baud, 10 bits a byte. Every system port
    is fed no faster, whatever is behind it. */
constexpr double dinWireBytesPerSecond = 3125.0;
