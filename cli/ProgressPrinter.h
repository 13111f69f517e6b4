// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TerminalText.h"

/** The transfer's progress: on a terminal one live line redrawn at every packet, elsewhere
    (a log, a pipe) a plain line every ten packets, so that a log stays short. */
class ProgressPrinter final
{
public:
    static constexpr int packetsPerPlainLine = 10;

    ProgressPrinter (TerminalText& text, int packetSize);

    /** The first data packet is about to leave: the rate counts from here. */
    void transferStarting (double nowMs) noexcept { startMs = nowMs; }

    void packetAccepted (int sentBytes, int imageSize, double nowMs);

    /** "packets 10/80, 40960/327680 bytes", then the rate and the time left once known. */
    juce::String describe (int sentBytes, int imageSize, double nowMs) const;

private:
    TerminalText& text;
    const int packetSize;
    double startMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE (ProgressPrinter)
};
