// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** What the program does with its command line. It takes no arguments: everything it
    sends is built in. But a user who gives one (an image file, say) must not be left
    thinking it was used. */
enum class CommandLineOutcome
{
    openWindow,   // no arguments, or ones that were said to be ignored
    exitNow       // --help or --version was answered; the program ends with status 0
};

/** --help or --version anywhere on the line: prints on stdout what the program is, its
    version, the built-in image's CRC-32 and whether that is the placeholder, and where
    to read more. Any other argument: one line on stderr saying that the program takes
    none and how to build it with an image. Called before the toolkit starts, so that it
    answers without a display. */
CommandLineOutcome answerCommandLine (const char* programName, int argc, const char* const* argv);
