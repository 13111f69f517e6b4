// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How every system port is fed, whatever is behind it: a 5-pin wire, or a bridge to a slow
// link (Bluetooth, network MIDI) that cannot tell us its speed. Standard C++ only, so that
// the q5v-emulator tool reads at the same rate.

/** The byte rate of a 5-pin DIN MIDI wire: 31250 baud, 10 bits a byte. No port is fed
    faster. A request that takes this long to leave also keeps a late second copy of the
    previous answer from counting as its own: the wait is armed only when its last byte goes. */
constexpr double dinWireBytesPerSecond = 3125.0;

/** What may go out at once, beyond that rate: a quarter of the 4096 bytes that the Linux
    kernel's bridge to a hardware port buffers, dropping what does not fit. A reader that
    drains at the wire's rate then holds at most this much more than the wire itself would. */
constexpr double dinWireBurstBytes = 1024.0;

/** The most an output hands its MIDI service at once: one sequencer event, one driver
    buffer. A few drivers mishandle longer SysEx buffers. */
constexpr int dinWirePieceBytes = 256;
