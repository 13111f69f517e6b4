// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TerminalText.h"

/** Where the transfer stands after an accepted packet. */
struct ProgressFigures
{
    int packets = 0, packetsTotal = 0;
    int bytes = 0, bytesTotal = 0;
    int bytesPerSecond = -1;   // -1 until the rate is known
    int secondsLeft = -1;      // with the rate

    bool rateKnown() const noexcept { return bytesPerSecond >= 0; }
};

/** The transfer's progress: on a terminal one live line redrawn at every packet, elsewhere
    (a log, a pipe) a plain line every ten packets, so that a log stays short. */
class ProgressPrinter final
{
public:
    static constexpr int packetsPerPlainLine = 10;

    ProgressPrinter (TerminalText& text, int packetSize);

    /** The first data packet is about to leave: the rate counts from here. */
    void transferStarting (double nowMs) noexcept { startMs = nowMs; }

    /** The figures once so many bytes are acknowledged, at nowMs. */
    ProgressFigures figuresAt (int sentBytes, int imageSize, double nowMs) const;

    /** Prints them, as often as where the text goes calls for. */
    void print (const ProgressFigures& figures);

    /** "packets 10/80, 40960/327680 bytes", then the rate and the time left once known. */
    static juce::String describe (const ProgressFigures& figures);

private:
    TerminalText& text;
    const int packetSize;
    double startMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE (ProgressPrinter)
};
