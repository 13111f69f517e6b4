// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowLook.h"
#include "RepaintFallback.h"

#include "../updater/MainComponent.h"

#include <functional>

/** The one top-level window; its only content is the updater panel, which it owns. */
class HelloWorldWindow final : private WindowLook,
                               public juce::DocumentWindow
{
public:
    using PanelFactory = std::function<std::unique_ptr<MainComponent>()>;

    /** The window of the shipped program: a panel on the system's MIDI ports. */
    HelloWorldWindow();

    /** The same window around a panel that makePanel builds, called where the
        shipped window builds its own. */
    explicit HelloWorldWindow (const PanelFactory& makePanel);

    ~HelloWorldWindow() override = default;

    // Message thread; also for Alt+F4 and a window manager's close. Quits as "Exit" does,
    // asking first while an update is underway. The window does not delete itself;
    // shutdown does.
    void closeButtonPressed() override;

    /** The system's own request to quit (the end of a desktop session, say). Quits at once,
        but during an update asks as "Exit" does, once the request has returned: a system
        that waits for the answer (Windows, ending a session) meanwhile hears that the
        program has not quit. Message thread. */
    void quitAsTheSystemAsks();

    /** True while the panel's update is underway: quitting would leave the device
        half-written. */
    bool isUpdateUnderway() const;

    // Message thread. Space presses the focused button, as on every desktop; the
    // toolkit's buttons answer only Return.
    bool keyPressed (const juce::KeyPress& key) override;

private:
   #if JUCE_WINDOWS
    RepaintFallback repaintFallback { *this };
   #endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelloWorldWindow)
};
