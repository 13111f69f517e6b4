// SPDX-License-Identifier: GPL-3.0-or-later
#include "JUCEHelloWorldApplication.h"

void JUCEHelloWorldApplication::initialise (const juce::String&)
{
    // Stored only once built, so a failure while building leaves nothing to delete.
    auto window = std::make_unique<HelloWorldWindow>();
    mainWindow = std::move (window);
    // Here, after the toolkit has installed its own SIGINT handler, so as to replace it.
    quitSignals = std::make_unique<QuitSignals> (*mainWindow, "q5v-updater");
}

void JUCEHelloWorldApplication::shutdown()
{
    quitSignals.reset();
    mainWindow.reset();
}

void JUCEHelloWorldApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->quitAsTheSystemAsks();
    else
        quit();
}

const juce::String JUCEHelloWorldApplication::getApplicationName()
{
    // Also what others see of the program: the toolkit makes it the window's WM_CLASS,
    // which the desktop entry names as StartupWMClass so that docks group the window
    // with its launcher, and the name of its MIDI client.
    return "ORBEK Dodadade System Updater";
}

const juce::String JUCEHelloWorldApplication::getApplicationVersion()
{
    return "1.0";
}

bool JUCEHelloWorldApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void JUCEHelloWorldApplication::anotherInstanceStarted (const juce::String&)
{
}
