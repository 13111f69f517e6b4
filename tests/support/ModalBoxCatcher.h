// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/** What a message box showed. */
struct ShownBox
{
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    juce::StringArray buttons;
    juce::String returnKeyButton;   // the button Return presses, if any
    juce::String escapeKeyButton;   // the button Escape presses, if any
    juce::StringArray letterKeys;    // per button: the letter key that presses it, or ""
    juce::StringArray focusable;     // the buttons that can take the keyboard focus
    juce::String firstFocused;       // the button the focus goes to when the box takes it
};

/** Reads and dismisses every modal AlertWindow, by default as a user pressing its first
    button. A synchronous box runs a modal loop of its own, so the check has to be a timer
    that fires inside that loop; a check between dispatch-loop calls would never run
    while the box is up. Message thread only. */
class ModalBoxCatcher final : private juce::Timer
{
public:
    /** The text of the button to press on a box that is up, or an empty string to leave
        the box up for now: it is asked again on the next check, a few ms later. */
    using Answer = std::function<juce::String (const ShownBox&)>;

    /** What to do with a box while it is still up, just before it is answered: look at
        its pixels, say. */
    using Inspector = std::function<void (juce::AlertWindow&)>;

    ModalBoxCatcher() { startTimer (5); }
    ~ModalBoxCatcher() override { stopTimer(); }

    /** Every box answered so far, in the order they were answered. */
    const std::vector<ShownBox>& boxes() const noexcept { return shown; }

    /** Leaves boxes up instead of dismissing them, until set back. */
    void setDismissing (bool shouldDismiss) noexcept { dismissing = shouldDismiss; }

    /** Chooses the button to press on each box from now on. */
    void setAnswer (Answer newAnswer) { answer = std::move (newAnswer); }

    /** Looks at each box from now on before answering it. */
    void setInspector (Inspector newInspector) { inspect = std::move (newInspector); }

    static juce::String firstButton (const ShownBox& box) { return box.buttons[0]; }

private:
    void timerCallback() override
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int i = modal->getNumModalComponents(); --i >= 0;)
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i));

            if (box == nullptr || ! dismissing)
                continue;

            const auto seen = read (*box);
            const auto choice = answer (seen);

            if (choice.isEmpty())
                continue;

            if (inspect)
                inspect (*box);

            shown.push_back (seen);
            press (*box, choice);
        }
    }

    // What a click on the button does: the box ends its modal state with the button's
    // return value.
    static void press (juce::AlertWindow& box, const juce::String& buttonText)
    {
        for (auto* button : buttonsOfBox (box))
        {
            if (button->getButtonText() == buttonText)
            {
                box.exitModalState (button->getCommandID());
                return;
            }
        }

        ADD_FAILURE() << "the box \"" << box.getName() << "\" has no button \"" << buttonText << "\"";
        box.exitModalState (0);
    }

    static ShownBox read (juce::AlertWindow& box)
    {
        ShownBox result;
        result.title = box.getName();
        result.icon = box.getAlertType();

        if (auto* label = textLabelOfBox (box))
            result.message = messageOf (result.title, label->getText());

        for (auto* button : buttonsOfBox (box))
        {
            result.buttons.add (button->getButtonText());

            if (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)))
                result.returnKeyButton = button->getButtonText();

            if (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)))
                result.escapeKeyButton = button->getButtonText();

            result.letterKeys.add (letterKeyOf (*button));

            if (button->getWantsKeyboardFocus())
                result.focusable.add (button->getButtonText());
        }

        // Where the focus lands when the box takes it, as the toolkit chooses.
        if (auto traverser = box.createKeyboardFocusTraverser())
            if (auto* first = dynamic_cast<juce::Button*> (traverser->getDefaultComponent (&box)))
                result.firstFocused = first->getButtonText();

        return result;
    }

    // The letter key, without modifiers, that presses the button, or "".
    static juce::String letterKeyOf (juce::Button& button)
    {
        for (juce::juce_wchar letter = 'a'; letter <= 'z'; ++letter)
            if (button.isRegisteredForShortcut (juce::KeyPress ((int) letter)))
                return juce::String::charToString (letter);

        return {};
    }

    // The box's accessible label reads its title, ". " and then its message.
    static juce::String messageOf (const juce::String& title, const juce::String& accessibleText)
    {
        const auto prefix = title + ". ";
        return accessibleText.startsWith (prefix) ? accessibleText.substring (prefix.length()) : accessibleText;
    }

    std::vector<ShownBox> shown;
    bool dismissing = true;
    Answer answer = firstButton;
    Inspector inspect;
};
