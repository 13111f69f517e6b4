// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's icon, the 128-pixel PNG the package installs, built into the program. */
juce::Image productIcon();

/** Hands the product's icon to the desktop window of a top-level component, for the task
    bar and the window switcher. The toolkit's own setIcon would draw it in the title bar
    too, whose look stays the toolkit's. Message thread, once the window is on the
    desktop. */
void showProductIconOnDesktop (juce::Component& window);
