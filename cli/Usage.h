// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The text of --help. */
extern const char* const cliUsage;

/** The text of --version: the program, its version, and the image built into it. */
juce::String VersionText();
