// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliOptions.h"
#include "IdentityFinder.h"
#include "InterruptGuard.h"
#include "JsonEvents.h"

/** q5v-update's whole run, from the command line to the exit status, on any port service:
    the system's MIDI ports in the program, in-memory ports with an emulated device in the
    tests. It prints through text and learns of Ctrl-C, SIGTERM and hangups from interrupts. */
class TerminalUpdater final
{
public:
    struct Environment
    {
        MidiPortService& ports;
        TerminalText& text;
        const InterruptSource& interrupts;
        ConsoleCloseStop& consoleClose;   // a closing console's stop, and its wait for the ports
        MillisecondClock clock;
        juce::String whyNoMidiService;   // empty where there is one; else said, and no port is looked for
    };

    explicit TerminalUpdater (Environment environment);

    /** Does what arguments ask for; returns the exit status (ExitStatus.h). */
    int run (const juce::ArgumentList& arguments);

private:
    int runAction (const ParsedCommandLine& parsed);
    int list();
    int find();
    int update (const CliOptions& options);
    int updateFoundDevice (const CliOptions& options);
    int updateAllFound (const CliOptions& options);
    void passByUnreachable (const IdentityFinder::Result& result);
    int updateOn (int inputIndex, int outputIndex, const CliOptions& options);
    IdentityFinder::Result findDevices();
    void tellFound (const FoundDevice& device);
    int stoppedBeforeUpdateMode();
    /** The last look before any update starts: false when a stop came; warns of the placeholder. */
    bool mayStartUpdating();
    int noSingleDevice (const IdentityFinder::Result& result);
    bool readPortNames();

    Environment environment;
    TerminalText& text;
    InterruptGuard guard;
    std::unique_ptr<JsonEvents> events;   // made once the command line says whether it is wanted
    std::optional<RunEnding::Box> box;    // what the update's ending said, if it had one
    std::optional<int> devices, completed;   // --all's counts, for the last end event
    PortList inputs, outputs;
    // The exchanges of --verbose are timed from here, on the engine's clock.
    const double startedAtMs = juce::Time::getMillisecondCounterHiRes();

    JUCE_DECLARE_NON_COPYABLE (TerminalUpdater)
};
