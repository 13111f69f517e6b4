// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitQuestion.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The question's box while it is up. Message thread only, like the question itself.
juce::AlertWindow* shownQuestion = nullptr;

// What the box's buttons return, as the look's OK/Cancel box numbers them.
constexpr int quitAnswer = 1;
constexpr int continueAnswer = 0;

juce::TextButton* buttonNamed (juce::AlertWindow& box, const juce::String& text)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}
}

bool AskToQuitDuringUpdate()
{
    // The window manager can still ask the blocked main window to close (from a taskbar,
    // say) while the question is up. That request is the same one the user is already
    // answering: keep the box in front rather than stacking a second copy on it.
    if (shownQuestion != nullptr)
    {
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
        return false;
    }

    // The look's OK/Cancel box, as AlertWindow::showOkCancelBox makes it, with "Continue" as
    // its default: a reflex key must never be the answer that leaves the device
    // half-written. Return, Escape and closing the box continue; only a click on "Quit" or
    // its own key, Q, quits. "Quit" takes no keyboard focus, so Return cannot reach it that
    // way either, and the focus, with its mark, rests on "Continue".
    std::unique_ptr<juce::AlertWindow> box (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        "Update running",
        "An update is running. Quitting now leaves the device in update mode with part of its firmware written. "
        "Quit anyway?",
        "Quit", "Continue", {}, juce::MessageBoxIconType::WarningIcon, 2, nullptr));

    if (auto* quit = buttonNamed (*box, "Quit"))
    {
        quit->clearShortcuts();
        quit->addShortcut (juce::KeyPress ('q'));
        quit->setWantsKeyboardFocus (false);
    }

    if (auto* carryOn = buttonNamed (*box, "Continue"))
        carryOn->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

    const juce::ScopedValueSetter<juce::AlertWindow*> showing (shownQuestion, box.get());
    return box->runModalLoop() == quitAnswer;
}

void TakeDownQuitQuestion()
{
    if (shownQuestion == nullptr)
        return;

    // Ending the modal state lets the question's loop return "Continue", but only once the
    // loop runs again, which may be after the outcome's box has run its own loop within
    // it; hidden now, the question is not seen behind that box meanwhile.
    shownQuestion->exitModalState (continueAnswer);
    shownQuestion->setVisible (false);
}
