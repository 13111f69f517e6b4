// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressPrinter.h"

#include <cmath>

namespace
{
juce::String minutesAndSeconds (int seconds)
{
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}
}

ProgressPrinter::ProgressPrinter (TerminalText& textToUse, int packetSizeToUse)
    : text (textToUse), packetSize (packetSizeToUse)
{
}

ProgressFigures ProgressPrinter::figuresAt (int sentBytes, int imageSize, double nowMs) const
{
    ProgressFigures figures;
    figures.packets = sentBytes / packetSize;
    figures.packetsTotal = imageSize / packetSize;
    figures.bytes = sentBytes;
    figures.bytesTotal = imageSize;

    const double seconds = (nowMs - startMs) / 1000.0;

    if (startMs >= 0.0 && seconds > 0.0 && sentBytes > 0)
    {
        const double bytesPerSecond = sentBytes / seconds;
        figures.bytesPerSecond = juce::roundToInt (bytesPerSecond);
        figures.secondsLeft = static_cast<int> (std::ceil ((imageSize - sentBytes) / bytesPerSecond));
    }

    return figures;
}

void ProgressPrinter::print (const ProgressFigures& figures)
{
    if (text.isTerminal())
        text.live (describe (figures));
    else if (figures.packets % packetsPerPlainLine == 0 || figures.bytes == figures.bytesTotal)
        text.line (describe (figures));
}

juce::String ProgressPrinter::describe (const ProgressFigures& figures)
{
    auto line = "packets " + juce::String (figures.packets) + "/" + juce::String (figures.packetsTotal) + ", "
              + juce::String (figures.bytes) + "/" + juce::String (figures.bytesTotal) + " bytes";

    if (! figures.rateKnown())
        return line;

    return line + ", " + juce::String (figures.bytesPerSecond) + " bytes/s, " + minutesAndSeconds (figures.secondsLeft)
         + " left";
}
