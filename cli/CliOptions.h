// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** What the command line asks q5v-update to do. */
struct CliOptions
{
    enum class Action
    {
        Help,      // --help, -h: the usage
        Version,   // --version, -V: the version and the built-in image
        List,      // --list: every MIDI port
        Find,      // --find: which port pairs a Q5v answers on
        Update     // --port, --in and --out, --auto or --all
    };

    Action action = Action::Help;
    bool autoChoose = false;          // --auto: the one pair that --find finds
    bool allDevices = false;          // --all: every pair that --find finds, side by side
    juce::String inputName, outputName;
    bool verbose = false;             // --verbose: every exchange too
    bool quiet = false;               // --quiet: of an update, only its ending
    bool json = false;                // --json: events on stdout, the lines for people on stderr
};

/** The options, or the one line that says what is wrong with the command line. */
struct ParsedCommandLine
{
    bool ok = false;
    CliOptions options;
    juce::String problem;
};

/** argv as the shell split it. ArgumentList's own constructor would trim and unquote every
    argument and drop empty ones, and a port name must stay as typed. */
juce::ArgumentList ArgumentsOf (int argc, const char* const* argv);

/** The long option a short one stands for ("-p": "--port"); any other text as it is. */
juce::String LongOptionFor (const juce::String& option);

/** --json anywhere on the line: asked before the rest is read, so that even a refused
    command line ends in an event. */
bool AsksForJson (const juce::ArgumentList& arguments);

/** Reads the options. --help or --version anywhere wins over everything else. */
ParsedCommandLine ParseCommandLine (const juce::ArgumentList& arguments);
