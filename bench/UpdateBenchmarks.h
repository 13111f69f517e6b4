// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CodecBenchmarks.h"
#include "ResultTable.h"

/** Complete updates through the real panel against an instant and a slow emulated device:
    wall time, the updater's overhead per exchange and the transfer thread's CPU time.
    The in-memory port runs the emulated device's packet checks on the transfer thread;
    codec says what they cost, so that their share can be told apart.
    From a thread of the benchmarks' own, while the message thread runs its loop; needs a
    display. */
void addUpdateResults (ResultTable& table, const CodecTimings& codec);

/** One complete update against a device paced like a DIN line, next to the time its bytes
    need on the wire. Takes about two minutes. The same thread as above. */
void addDinPacingResult (ResultTable& table);
