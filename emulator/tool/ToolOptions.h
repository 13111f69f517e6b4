// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FaultScript.h"

#include <juce_core/juce_core.h>

#include <string>

// The q5v-emulator command line: its options, its usage text and its exit statuses.

enum ExitCode { exitMatched = 0, exitMismatch = 1, exitBadPacket = 2, exitUsage = 3, exitNoMidi = 4, exitTimeOut = 5 };

constexpr const char* defaultPortName = "Q5v Emulator";

/** The text of --help. */
extern const char* const toolUsage;

/** What the command line asks for. */
struct ToolOptions
{
    FaultScript script;
    std::string expectPath, portName = defaultPortName, rawMidiPath;
    double timeoutSeconds = 0.0;
    bool keepRunning = false;
    bool fullSpeedReader = false;
};

/** argv as the shell split it. ArgumentList's own constructor would trim and unquote every
    argument and drop empty ones, undoing what the user quoted: a port name stays as typed. */
juce::ArgumentList ArgumentsOf (int argc, char* argv[]);

/** --help or -h anywhere on the line. */
bool AsksForHelp (const juce::ArgumentList& arguments);

/** Reads the options; a bad one ends the program with exitUsage and one line saying why,
    through juce::ConsoleApplication::fail. */
ToolOptions ParseToolOptions (const juce::ArgumentList& arguments);

/** Ends the program with status and "q5v-emulator: problem" on stderr, through
    juce::ConsoleApplication::fail, so only inside invokeCatchingFailures. */
[[noreturn]] void FailWith (ExitCode status, const juce::String& problem);
