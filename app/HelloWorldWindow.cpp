#include "HelloWorldWindow.h"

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
    // Owned by the window from here on; the window sizes itself to the panel's 400 x 200.
    setContentOwned (makePanel().release(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void HelloWorldWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}
