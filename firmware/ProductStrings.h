// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Model name of the device, shown in the window title. */
extern const juce::String myProduct;

/** Version of the device's system software that this updater installs. */
extern const juce::String myProductVersion;
