// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalUpdater.h"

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
    const auto parsed = ParseCommandLine (arguments);

    if (! parsed.ok)
    {
        text.problem (parsed.problem + " (see --help)");
        return exitUsage;
    }

    switch (parsed.options.action)
    {
        case CliOptions::Action::Help:    text.line (juce::String (cliUsage).trimEnd()); return exitCompleted;
        case CliOptions::Action::Version: text.line (VersionText().trimEnd()); return exitCompleted;
        case CliOptions::Action::List:    return list();
        case CliOptions::Action::Find:    return find();
        case CliOptions::Action::Update:  break;
    }

    return update (parsed.options);
}

void TerminalUpdater::readPortNames()
{
    // Read once: a port is opened by its place in the list read last.
    inputs = environment.ports.readInputNames();
    outputs = environment.ports.readOutputNames();

    if (inputs.isEmpty() && outputs.isEmpty() && environment.whyNoPorts.isNotEmpty())
        text.problem (environment.whyNoPorts);
}

int TerminalUpdater::list()
{
    readPortNames();

    for (const auto& name : inputs)
        text.line ("input: " + name);

    for (const auto& name : outputs)
        text.line ("output: " + name);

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

int TerminalUpdater::find()
{
    readPortNames();
    const auto result = findDevices();

    if (result.stopped)
        return stoppedBeforeUpdateMode();

    for (const auto& device : result.found)
        text.line (device.describe());

    return result.found.empty() ? noSingleDevice (result) : exitCompleted;
}

int TerminalUpdater::noSingleDevice (const IdentityFinder::Result& result)
{
    if (result.found.empty())
    {
        text.problem ("no Q5v answered; the input ports are: " + QuotedNames (inputs)
                      + "; the output ports are: " + QuotedNames (outputs));
        return exitUsage;
    }

    juce::StringArray pairs;

    for (const auto& device : result.found)
        pairs.add ("input " + device.inputName.quoted() + " output " + device.outputName.quoted());

    text.problem ("a Q5v answered on " + juce::String (static_cast<int> (result.found.size()))
                  + " port pairs, so --auto chooses none: " + pairs.joinIntoString ("; ")
                  + "; choose one with --in and --out");
    return exitUsage;
}

int TerminalUpdater::update (const CliOptions& options)
{
    readPortNames();

    if (options.autoChoose)
        return updateFoundDevice (options);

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

    if (result.found.size() != 1)
        return noSingleDevice (result);

    text.line (result.found.front().describe());
    return updateOn (result.found.front().inputIndex, result.found.front().outputIndex, options);
}

int TerminalUpdater::updateOn (int inputIndex, int outputIndex, const CliOptions& options)
{
    if (guard.shouldStop (false))
        return stoppedBeforeUpdateMode();

    if (DeviceFirmData::holdsPlaceholder)
        text.problem ("this build holds the repository's placeholder image: it updates only the Q5v emulator");

    text.line ("Updating through input " + inputs[inputIndex].quoted() + " and output " + outputs[outputIndex].quoted()
               + ". Do not switch the device off or unplug it until this program ends.");

    UpdateSession session (environment.ports, text, guard,
                           { options.verbose, environment.clock, startedAtMs, &environment.consoleClose });
    return session.run (inputIndex, outputIndex);
}

int TerminalUpdater::stoppedBeforeUpdateMode()
{
    text.problem (StopLineFor ({}));
    return exitInterrupted;
}
