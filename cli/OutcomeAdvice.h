// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../updater/UpdateOutcome.h"

/** The text the window's box shows when a port cannot be opened. */
constexpr const char* cannotOpenMessage = "Can not open device.";

/** One sentence, after the outcome's own message, of what it means and what to do. The
    README's table of messages says the same; a test holds the two together. */
juce::String AdviceFor (const UpdateOutcome& outcome);

/** The one line, on stderr, for a stopped update: what the device is left with, from the
    step the stop came in and the packets acknowledged by then. */
juce::String StopLineFor (const UpdateOutcome& outcome);

/** The same for "Can not open device.". */
juce::String AdviceForCannotOpen();
