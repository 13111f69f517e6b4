// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as the update engine is compiled, by the test Build.engine-without-gui, which
// passes only when the GUI include is not found, after the engine's own header was: the
// engine must stay free of the GUI, so that a terminal can run an update.
#include "../../updater/UpdateEngine.h"
#include <juce_gui_basics/juce_gui_basics.h>
