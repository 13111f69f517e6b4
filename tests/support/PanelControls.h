// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's controls, found the way a user sees them: by kind, name and text. */
struct PanelControls
{
    juce::ComboBox* inputBox = nullptr;
    juce::ComboBox* outputBox = nullptr;
    juce::TextButton* execute = nullptr;
    juce::TextButton* exit = nullptr;
    juce::ProgressBar* bar = nullptr;
    juce::Label* status = nullptr;
    juce::Label* inputLabel = nullptr;
    juce::Label* outputLabel = nullptr;

    static PanelControls find (juce::Component& panel)
    {
        PanelControls c;

        for (auto* child : panel.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                (box->getName() == "Input Device" ? c.inputBox : c.outputBox) = box;
            else if (auto* button = dynamic_cast<juce::TextButton*> (child))
                (button->getButtonText() == "Execute" ? c.execute : c.exit) = button;
            else if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
                c.bar = bar;
            else if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                if (label->getAttachedComponent() == nullptr)
                    c.status = label;
                else if (label->getAttachedComponent()->getName() == "Input Device")
                    c.inputLabel = label;
                else
                    c.outputLabel = label;
            }
        }

        return c;
    }

    bool complete() const noexcept
    {
        return inputBox && outputBox && execute && exit && bar && status && inputLabel && outputLabel;
    }

    /** The bar's value, as assistive technology reads it. */
    double progress() const
    {
        auto* handler = bar->getAccessibilityHandler();
        return handler != nullptr && handler->getValueInterface() != nullptr
                   ? handler->getValueInterface()->getCurrentValue()
                   : -1.0;
    }
};
