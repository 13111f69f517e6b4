// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleCloseStop.h"
#include "ExchangeTrace.h"
#include "InterruptGuard.h"
#include "JsonEvents.h"
#include "ProgressPrinter.h"

#include "../midi/MidiPortService.h"
#include "../updater/UpdateEngine.h"
#include "../updater/UpdatePorts.h"

#include <optional>

/** One update on a chosen input and output, run on the calling thread through the shared
    engine: the progress and the trace as it goes, then the outcome's message and what it
    means. Ctrl-C reaches it through the guard, which the engine polls. */
class UpdateSession final : private UpdateObserver,
                            private MidiInputPortCallback
{
public:
    struct Settings
    {
        bool verbose = false;
        bool quiet = false;          // no progress lines: only the ending
        MillisecondClock clock;      // for the rate and the time left
        double traceStartMs = 0.0;   // when the program started, on the clock of the engine's times
        ConsoleCloseStop* consoleClose = nullptr;   // told while the ports are open
    };

    UpdateSession (MidiPortService& ports, TerminalText& text, JsonEvents& events, InterruptGuard& guard,
                   Settings settings);
    ~UpdateSession() override;

    /** Runs the update on the ports of these indices in the lists read last; returns the
        exit status (ExitStatus.h). */
    int run (int inputIndex, int outputIndex);

    /** What the box said at the end of run(); none after a stop. */
    const std::optional<RunEnding::Box>& ending() const noexcept { return box; }

private:
    // The thread that runs the update.
    void packetAccepted (int sentBytes, int imageSize) override;
    void exchangeEnded (const UpdateExchange& exchange) override;
    void updateEnded (const UpdateOutcome&) override {}

    // The input's own thread.
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;
    void handleMessagesLost (MidiInputPort* source) override;

    /** The update on the opened ports, which it closes; nothing if they could not be opened. */
    std::optional<UpdateOutcome> updateOnPorts (int inputIndex, int outputIndex);
    int cannotOpen();
    void say (const RunEnding::Box& ending);

    MidiPortService& ports;
    TerminalText& text;
    JsonEvents& events;
    InterruptGuard& guard;
    const Settings settings;
    UpdateEngine engine { *this };
    ProgressPrinter progress;
    ExchangeTrace trace;
    UpdatePorts updatePorts { engine };
    std::optional<RunEnding::Box> box;

    JUCE_DECLARE_NON_COPYABLE (UpdateSession)
};
