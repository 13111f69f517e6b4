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
    const auto outcome = updateOnPorts (inputIndex, outputIndex);

    if (! outcome)
        return cannotOpen();

    text.endLiveLine();

    // A stop shows no box text, as in the window; it says what it left behind instead.
    if (outcome->kind == UpdateOutcome::Kind::Stopped)
        text.problem (StopLineFor (*outcome));
    else
        say (RunEnding::boxOf (*outcome));

    return ExitStatusFor (*outcome);
}

std::optional<UpdateOutcome> UpdateSession::updateOnPorts (int inputIndex, int outputIndex)
{
    // A closing console waits for this to go, so it goes as soon as the ports are closed.
    std::optional<ConsoleCloseStop::PortsHeld> held;

    if (settings.consoleClose != nullptr)
        held.emplace (*settings.consoleClose);

    if (! updatePorts.open (ports, inputIndex, outputIndex, *this))
        return std::nullopt;

    const auto outcome = engine.run (updatePorts.output(), [this] { return guard.shouldStop (engine.isUpdateUnderway()); });
    updatePorts.close();
    return outcome;
}

int UpdateSession::cannotOpen()
{
    say (RunEnding::cannotOpenBox());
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
