// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassicLook.h"

/** Makes the classic look every component's default while it exists: the window and its
    panel, the lists' menus and every message box, the ones the update thread asks for
    included. */
class ClassicLookAsDefault final
{
public:
    ClassicLookAsDefault()  { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ClassicLookAsDefault() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

private:
    ClassicLook look;

    JUCE_DECLARE_NON_COPYABLE (ClassicLookAsDefault)
};
