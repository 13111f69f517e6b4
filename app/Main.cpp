// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopSession.h"
#include "JUCEHelloWorldApplication.h"

// JUCE 7 creates the application object itself, through this factory.
static juce::JUCEApplicationBase* createApplication()
{
    return new JUCEHelloWorldApplication();
}

int main (int argc, char* argv[])
{
    if (! desktopSessionAvailable ("q5v-updater"))
        return 1;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
