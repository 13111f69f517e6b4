// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressPrinter.h"

#include <cmath>

namespace
{
juce::String minutesAndSeconds (double seconds)
{
    const int whole = static_cast<int> (std::ceil (seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
}

ProgressPrinter::ProgressPrinter (TerminalText& textToUse, int packetSizeToUse)
    : text (textToUse), packetSize (packetSizeToUse)
{
}

void ProgressPrinter::packetAccepted (int sentBytes, int imageSize, double nowMs)
{
    if (text.isTerminal())
        text.live (describe (sentBytes, imageSize, nowMs));
    else if ((sentBytes / packetSize) % packetsPerPlainLine == 0 || sentBytes == imageSize)
        text.line (describe (sentBytes, imageSize, nowMs));
}

juce::String ProgressPrinter::describe (int sentBytes, int imageSize, double nowMs) const
{
    auto line = "packets " + juce::String (sentBytes / packetSize) + "/" + juce::String (imageSize / packetSize) + ", "
              + juce::String (sentBytes) + "/" + juce::String (imageSize) + " bytes";

    const double seconds = (nowMs - startMs) / 1000.0;

    if (startMs < 0.0 || seconds <= 0.0 || sentBytes <= 0)
        return line;

    const double bytesPerSecond = sentBytes / seconds;
    return line + ", " + juce::String (juce::roundToInt (bytesPerSecond)) + " bytes/s, "
         + minutesAndSeconds ((imageSize - sentBytes) / bytesPerSecond) + " left";
}
