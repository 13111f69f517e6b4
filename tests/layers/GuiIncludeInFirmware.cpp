// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as firmware/ is compiled, by the test Build.firmware-without-gui, which passes
// only when the second include is not found: firmware/ must stay free of the GUI.
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>
