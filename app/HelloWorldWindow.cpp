// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelloWorldWindow.h"

#include "WindowIcon.h"

#include "../firmware/ProductStrings.h"

namespace
{
juce::String windowTitle()
{
    return myProduct + " System " + myProductVersion + " Updater";
}

constexpr int minimiseAndCloseButtons = juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton;
}

HelloWorldWindow::HelloWorldWindow()
    : HelloWorldWindow ([] { return std::make_unique<MainComponent>(); })
{
}

HelloWorldWindow::HelloWorldWindow (const PanelFactory& makePanel)
    : juce::DocumentWindow (windowTitle(), juce::Colours::black, minimiseAndCloseButtons, true)
{
    // Owned by the window from here on; the window sizes itself to the panel.
    setContentOwned (makePanel().release(), true);
    // A window that takes the keyboard focus itself keeps it, and Tab then has nowhere to
    // go. Declining it hands the focus to the panel's first control whenever the window
    // is activated, so the whole panel can be used from the keyboard.
    setWantsKeyboardFocus (false);
    centreWithSize (getWidth(), getHeight());
    showProductIconOnDesktop (*this);
    setVisible (true);
}

bool HelloWorldWindow::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the window only when the focused control did not use them.
    auto* focusedButton = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

    if (key != juce::KeyPress::spaceKey || focusedButton == nullptr || ! isParentOf (focusedButton))
        return false;

    // Clicks it the way Return does: later, and only if the button is still enabled then.
    focusedButton->triggerClick();
    return true;
}

bool HelloWorldWindow::isUpdateUnderway() const
{
    auto* panel = dynamic_cast<MainComponent*> (getContentComponent());
    return panel != nullptr && panel->isUpdateUnderway();
}

void HelloWorldWindow::quitAsTheSystemAsks()
{
    if (! isUpdateUnderway())
    {
        juce::JUCEApplication::quit();
        return;
    }

    // Asked from a message of its own: the question's modal loop must not run inside the
    // system's request, which on Windows is a window message that the system waits on.
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<HelloWorldWindow> (this)]
    {
        if (window != nullptr)
            window->closeButtonPressed();
    });
}

void HelloWorldWindow::closeButtonPressed()
{
    // The close button and Alt+F4 end the program as "Exit" does, so the panel decides:
    // while an update is underway it asks first.
    if (auto* panel = dynamic_cast<MainComponent*> (getContentComponent()))
        panel->quitUnlessUserContinues();
    else
        juce::JUCEApplication::quit();
}
