// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>


/** The text of --help: the usage, then where to read more (which differs by platform). */
juce::String HelpText();

/** The text of --version: the program, its version, and the image built into it. */
juce::String VersionText();
