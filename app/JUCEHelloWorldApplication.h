// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HelloWorldWindow.h"
#include "QuitSignals.h"

/** The application object: names the program and owns its window. */
class JUCEHelloWorldApplication final : public juce::JUCEApplication
{
public:
    JUCEHelloWorldApplication() = default;
    ~JUCEHelloWorldApplication() override = default;

    // All called by JUCE on the message thread.
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<HelloWorldWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JUCEHelloWorldApplication)
};
