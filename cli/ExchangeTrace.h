// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TerminalText.h"

#include "../updater/UpdateObserver.h"

/** --verbose: one line for every request and what answered it, timed from the start. */
class ExchangeTrace final
{
public:
    static constexpr int shownRequestBytes = 8;

    ExchangeTrace (TerminalText& text, double startMs);

    void exchangeEnded (const UpdateExchange& exchange);

    /** The line for one exchange. */
    juce::String describe (const UpdateExchange& exchange) const;

private:
    TerminalText& text;
    const double startMs;   // on the clock the exchanges are timed by

    JUCE_DECLARE_NON_COPYABLE (ExchangeTrace)
};
