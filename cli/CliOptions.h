// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** What the command line asks q5v-update to do. */
struct CliOptions
{
    enum class Action
    {
        Help,      // --help: the usage
        Version,   // --version: the version and the built-in image
        List,      // --list: every MIDI port
        Find,      // --find: which port pairs a Q5v answers on
        Update     // --port, --in and --out, or --auto
    };

    Action action = Action::Help;
    bool autoChoose = false;          // --auto: the one pair that --find finds
    juce::String inputName, outputName;
    bool verbose = false;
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

/** Reads the options. --help or --version anywhere wins over everything else. */
ParsedCommandLine ParseCommandLine (const juce::ArgumentList& arguments);
