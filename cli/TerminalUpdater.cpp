// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalUpdater.h"

#include "AllDevicesUpdate.h"
#include "ExitStatus.h"
#include "OutcomeAdvice.h"
#include "PortChoice.h"
#include "UpdateSession.h"
#include "Usage.h"

TerminalUpdater::TerminalUpdater (Environment environmentToUse)
    : environment (std::move (environmentToUse)),
      text (environment.text),
      guard (environment.interrupts, environment.consoleClose, environment.clock, text)
{
}

int TerminalUpdater::run (const juce::ArgumentList& arguments)
{
    // Known before anything is said, so that not even a refusal lands among the events.
    const bool json = AsksForJson (arguments);

    if (json)
        text.leaveStdoutToEvents();

    events = std::make_unique<JsonEvents> (text, json);

    const auto parsed = ParseCommandLine (arguments);
    RunEnding ending;
    ending.exitStatus = runAction (parsed);
    ending.box = box;
    ending.devices = devices;
    ending.completed = completed;

    if (ending.exitStatus != exitCompleted && ! box)
        ending.problem = text.lastProblem();

    events->end (ending);
    return ending.exitStatus;
}

int TerminalUpdater::runAction (const ParsedCommandLine& parsed)
{
    if (! parsed.ok)
    {
        text.problem (parsed.problem + " (see --help)");
        return exitUsage;
    }

    switch (parsed.options.action)
    {
        case CliOptions::Action::Help:    text.line (HelpText().trimEnd()); return exitCompleted;
        case CliOptions::Action::Version: text.line (VersionText().trimEnd()); return exitCompleted;
        case CliOptions::Action::List:    return list();
        case CliOptions::Action::Find:    return find();
        case CliOptions::Action::Update:  break;
    }

    return update (parsed.options);
}

bool TerminalUpdater::readPortNames()
{
    // Without a MIDI service there are no ports to name, and a name's refusal or an empty
    // list would hide what a script needs to know.
    if (environment.whyNoMidiService.isNotEmpty())
    {
        text.problem (environment.whyNoMidiService);
        return false;
    }

    // Read once: a port is opened by its place in the list read last.
    inputs = PortList::inputsOf (environment.ports);
    outputs = PortList::outputsOf (environment.ports);
    return true;
}

int TerminalUpdater::list()
{
    if (! readPortNames())
        return exitNoMidiService;

    for (int i = 0; i < inputs.size(); ++i)
    {
        text.line ("input: " + inputs.describe (i));
        events->port ("input", inputs.name (i), inputs.address (i));
    }

    for (int i = 0; i < outputs.size(); ++i)
    {
        text.line ("output: " + outputs.describe (i));
        events->port ("output", outputs.name (i), outputs.address (i));
    }

    if (inputs.isEmpty())
        text.problem ("there are no MIDI input ports");

    if (outputs.isEmpty())
        text.problem ("there are no MIDI output ports");

    return exitCompleted;
}

IdentityFinder::Result TerminalUpdater::findDevices()
{
    IdentityFinder finder (environment.ports, text);
    return finder.find (inputs, outputs, [this] { return guard.shouldStop (false); });
}

void TerminalUpdater::tellFound (const FoundDevice& device)
{
    text.line (device.describe());
    events->found (device);
}

int TerminalUpdater::find()
{
    if (! readPortNames())
        return exitNoMidiService;
    const auto result = findDevices();

    if (result.stopped)
        return stoppedBeforeUpdateMode();

    for (const auto& device : result.found)
        tellFound (device);

    return result.reachable().empty() ? noSingleDevice (result) : exitCompleted;
}

int TerminalUpdater::noSingleDevice (const IdentityFinder::Result& result)
{
    const auto reachable = result.reachable();

    if (reachable.size() > 1)
    {
        juce::StringArray pairs;

        for (const auto& device : reachable)
            pairs.add (device.pair());

        text.problem ("a Q5v answered on " + juce::String (static_cast<int> (reachable.size()))
                      + " port pairs, so --auto chooses none: " + pairs.joinIntoString ("; ")
                      + "; choose one with --in and --out");
        return exitNoDevice;
    }

    if (! result.found.empty())
    {
        text.problem ("no Q5v answered that the update can reach; see the unreachable ones above");
        return exitNoDevice;
    }

    text.problem ("no Q5v answered; the input ports are: " + inputs.describeAll()
                  + "; the output ports are: " + outputs.describeAll());

    // Not one output took the request: the ports, not the devices, are what failed.
    return result.outputsAsked == 0 && ! outputs.isEmpty() ? exitCannotOpen : exitNoDevice;
}

int TerminalUpdater::update (const CliOptions& options)
{
    if (! readPortNames())
        return exitNoMidiService;

    if (options.autoChoose)
        return updateFoundDevice (options);

    if (options.allDevices)
        return updateAllFound (options);

    const auto input = ChoosePort (inputs, options.inputName, "input");
    const auto output = ChoosePort (outputs, options.outputName, "output");

    if (! input.chosen())
        text.problem (input.problem);

    if (! output.chosen())
        text.problem (output.problem);

    if (! input.chosen() || ! output.chosen())
        return exitUsage;

    return updateOn (input.index, output.index, options);
}

int TerminalUpdater::updateFoundDevice (const CliOptions& options)
{
    const auto result = findDevices();

    if (result.stopped)
        return stoppedBeforeUpdateMode();

    passByUnreachable (result);
    const auto reachable = result.reachable();

    if (reachable.size() != 1)
        return noSingleDevice (result);

    const auto& chosen = reachable.front();
    events->found (chosen);

    if (! options.quiet)
        text.line (chosen.describe());

    return updateOn (chosen.inputIndex, chosen.outputIndex, options);
}

void TerminalUpdater::passByUnreachable (const IdentityFinder::Result& result)
{
    for (const auto& device : result.found)
        if (! device.reachable())
        {
            text.problem ("passing by the Q5v on " + device.pair() + ": " + device.whyUnreachable());
            events->found (device);
        }
}

int TerminalUpdater::updateAllFound (const CliOptions& options)
{
    const auto result = findDevices();

    if (result.stopped)
        return stoppedBeforeUpdateMode();

    passByUnreachable (result);
    const auto reachable = result.reachable();

    if (reachable.empty())
        return noSingleDevice (result);

    if (const auto why = AllDevicesUpdate::whyNotSideBySide (reachable); why.isNotEmpty())
    {
        for (const auto& device : reachable)
            events->found (device);

        text.problem (why);
        return exitNoDevice;
    }

    if (! mayStartUpdating())
        return stoppedBeforeUpdateMode();

    if (! options.quiet)
        text.line ("Updating " + juce::String (static_cast<int> (reachable.size())) + (reachable.size() == 1 ? " device" : " devices")
                   + " side by side. Do not switch any off or unplug it until this program ends.");

    AllDevicesUpdate all (environment.ports, text, guard,
                          { options.verbose, options.quiet, options.json, environment.clock, startedAtMs });
    const auto ended = all.run (reachable);
    devices = ended.devices;
    completed = ended.completed;
    return ended.exitStatus;
}

bool TerminalUpdater::mayStartUpdating()
{
    if (guard.shouldStop (false))
        return false;

    if (DeviceFirmData::holdsPlaceholder)
        text.problem ("this build holds the repository's placeholder image: it updates only the Q5v emulator");

    return true;
}

int TerminalUpdater::updateOn (int inputIndex, int outputIndex, const CliOptions& options)
{
    if (! mayStartUpdating())
        return stoppedBeforeUpdateMode();

    if (! options.quiet)
        text.line ("Updating through input " + inputs.describe (inputIndex) + " and output " + outputs.describe (outputIndex)
                   + ". Do not switch the device off or unplug it until this program ends.");

    UpdateSession session (environment.ports, text, *events, guard,
                           { options.verbose, options.quiet, environment.clock, startedAtMs, &environment.consoleClose });
    const int status = session.run (inputIndex, outputIndex);
    box = session.ending();
    return status;
}

int TerminalUpdater::stoppedBeforeUpdateMode()
{
    text.problem (StopLineFor ({}));
    return exitInterrupted;
}
