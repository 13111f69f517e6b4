// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

// The parts of a message box as its look made them, for the tests that read a box.

/** Its buttons, left to right as the user reads them; the box keeps its children in
    another order. */
inline std::vector<juce::TextButton*> buttonsOfBox (juce::Component& box)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    std::stable_sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return buttons;
}

/** The label that holds its title and message for screen readers; it covers the area the
    box draws them in. Null for a box without text. */
inline juce::Label* textLabelOfBox (juce::Component& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
