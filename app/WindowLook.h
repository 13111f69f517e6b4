// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassicLookAsDefault.h"

/** Holds the application's look for a window. A base of the window, so that the look is
    in place before the window builds its first component and gone only after its last. */
struct WindowLook
{
    // One look for all the windows open at once, as in the tests.
    juce::SharedResourcePointer<ClassicLookAsDefault> classicLook;
};
