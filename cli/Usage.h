// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The text of --help, its exit statuses taken from the table in ExitStatus.h. */
juce::String UsageText();

/** The text of --version: the program, its version, and the image built into it. */
juce::String VersionText();
