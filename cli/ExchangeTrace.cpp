// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExchangeTrace.h"

namespace
{
juce::String hexBytes (const unsigned char* bytes, int count)
{
    return juce::String::toHexString (bytes, count).toUpperCase();
}
}

ExchangeTrace::ExchangeTrace (TerminalText& textToUse, double startMsToUse)
    : text (textToUse), startMs (startMsToUse)
{
}

void ExchangeTrace::exchangeEnded (const UpdateExchange& exchange)
{
    text.line (describe (exchange));
}

juce::String ExchangeTrace::describe (const UpdateExchange& exchange) const
{
    const int shown = juce::jmin (exchange.requestSize, shownRequestBytes);
    auto line = "[" + juce::String (juce::roundToInt (exchange.sentAtMs - startMs)).paddedLeft (' ', 7) + " ms] step "
              + juce::String (exchange.stage) + ": sent " + juce::String (exchange.requestSize) + " bytes "
              + hexBytes (exchange.request, shown) + (shown < exchange.requestSize ? " ..." : "") + "; ";

    if (exchange.answerSize > 0)
    {
        const int answerShown = juce::jmin (exchange.answerSize, UpdateExchange::shownBytes);
        line << "answer " << hexBytes (exchange.answer, answerShown) << (answerShown < exchange.answerSize ? " ..." : "");
    }
    else if (! exchange.unactedCode)
        line << "no answer";

    // Such an answer is not shown as the answer above, since it decided nothing.
    if (exchange.unactedCode)
    {
        const unsigned char code = static_cast<unsigned char> (*exchange.unactedCode);
        line << (exchange.answerSize > 0 ? ", and " : "") << "an answer with code " << hexBytes (&code, 1)
             << ", which this updater does not act on";
    }

    return line + ", status " + juce::String (exchange.status) + " after "
         + juce::String (juce::roundToInt (exchange.endedAtMs - exchange.sentAtMs)) + " ms";
}
