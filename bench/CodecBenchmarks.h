// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ResultTable.h"

/** The one codec figure that the update timings need. */
struct CodecTimings
{
    double packetCheckNs = 0.0;   // the emulated device's check of one 4096-byte packet; 0 if not measured
};

/** Times packing, CRC and packet building on 4096 bytes with Google Benchmark and adds
    the medians to table. benchmark::Initialize must have run. */
CodecTimings addCodecResults (ResultTable& table);
