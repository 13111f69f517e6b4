// SPDX-License-Identifier: GPL-3.0-or-later
// Test main for everything that needs JUCE's message loop: the tests run on the
// message thread, as the program's own handlers do.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // JUCE sets up X for threads and installs its X error handlers only in a program it
    // takes for an application. Without them Xlib ends the process on the first harmless
    // error (a window already gone, an atom no window manager created), so look like one.
    // The factory is never called: this program has no JUCEApplication.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
