// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateSession.h"

#include "ExitStatus.h"
#include "OutcomeAdvice.h"

namespace
{
// The step whose acceptance puts the device in update mode; the packets follow it.
constexpr int versionUpStage = StepAwaitedIn (PhaseVersionUp)->stage;
}

UpdateSession::UpdateSession (MidiPortService& portsToUse, TerminalText& textToUse, JsonEvents& eventsToUse,
                              InterruptGuard& guardToUse, Settings settingsToUse)
    : ports (portsToUse),
      text (textToUse),
      events (eventsToUse),
      guard (guardToUse),
      settings (std::move (settingsToUse)),
      progress (text, DeviceFirmData().getPacketSize()),
      trace (text, settings.traceStartMs)
{
}

UpdateSession::~UpdateSession()
{
    updatePorts.close();
}

int UpdateSession::run (int inputIndex, int outputIndex)
{
    if (! updatePorts.open (ports, inputIndex, outputIndex, *this))
        return cannotOpen();

    const auto outcome = engine.run (updatePorts.output(), [this] { return guard.shouldStop (engine.isUpdateUnderway()); });

    updatePorts.close();
    text.endLiveLine();

    // A stop has said what it left behind already.
    // The step and its status mean something only in "Time out error. N-(S)".
    const bool timedOut = outcome.kind == UpdateOutcome::Kind::TimedOut;

    if (outcome.kind != UpdateOutcome::Kind::Stopped)
        say ({ outcome.title(), outcome.message(), AdviceFor (outcome), timedOut ? std::optional<int> (outcome.stage) : std::nullopt,
               timedOut ? std::optional<int> (outcome.status) : std::nullopt });

    return ExitStatusFor (outcome);
}

int UpdateSession::cannotOpen()
{
    say ({ "ERROR", cannotOpenMessage, AdviceForCannotOpen(), std::nullopt, std::nullopt });
    return exitCannotOpen;
}

void UpdateSession::say (const RunEnding::Box& ending)
{
    box = ending;
    text.line (ending.message);
    text.line (ending.meaning);
}

void UpdateSession::packetAccepted (int sentBytes, int imageSize)
{
    const auto figures = progress.figuresAt (sentBytes, imageSize, settings.clock());

    if (! settings.quiet)
        progress.print (figures);

    events.progress (figures);
}

void UpdateSession::exchangeEnded (const UpdateExchange& exchange)
{
    if (settings.verbose)
    {
        trace.exchangeEnded (exchange);
        events.exchange (exchange, settings.traceStartMs);
    }

    // Update mode was entered: the packets start now.
    if (exchange.stage == versionUpStage && exchange.status == ReplyOk)
        progress.transferStarting (settings.clock());
}

void UpdateSession::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    engine.handleIncomingMidiMessage (source, message);
}

void UpdateSession::handleMessagesLost (MidiInputPort* source)
{
    engine.handleMessagesLost (source);
}
