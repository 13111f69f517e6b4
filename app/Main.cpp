// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "DesktopSession.h"
#include "JUCEHelloWorldApplication.h"

// JUCE 7 creates the application object itself, through this factory.
static juce::JUCEApplicationBase* createApplication()
{
    return new JUCEHelloWorldApplication();
}

// JUCE's own entry point: main on Linux, WinMain on Windows (where the arguments come
// from the system, not from here).
extern "C" JUCE_MAIN_FUNCTION
{
   #if ! JUCE_WINDOWS
    // Windows gives a windowed program no console to answer on.
    if (answerCommandLine ("q5v-updater", argc, argv) == CommandLineOutcome::exitNow)
        return 0;
   #endif

    if (! desktopSessionAvailable ("q5v-updater"))
        return 1;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
