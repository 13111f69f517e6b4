// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessagePump.h"
#include "ModalBoxCatcher.h"
#include "PanelControls.h"

#include "../../app/HelloWorldWindow.h"
#include "../../emulator/VirtualDeviceLink.h"

/** The real window and panel on in-memory ports joined to an emulated device. */
class UpdaterFixture
{
public:
    explicit UpdaterFixture (FaultScript script = {}, VirtualMidiPortService::Wire wire = {})
        : link (ports, std::move (script), wire),
          window (std::make_unique<HelloWorldWindow> ([this] { return std::make_unique<MainComponent> (ports); }))
    {
        controls = PanelControls::find (panel());
    }

    MainComponent& panel() { return *dynamic_cast<MainComponent*> (window->getContentComponent()); }

    /** Presses "Execute" as a click does, and lets the press be handled. */
    void pressExecute()
    {
        controls.execute->triggerClick();
        pumpFor (20);
    }

    /** Pumps until a box has been shown and dismissed, or timeoutMs passes. */
    bool waitForBox (int timeoutMs)
    {
        return pumpUntil ([this] { return ! boxes.boxes().empty(); }, timeoutMs);
    }

    /** The window closing, as at the end of the program: the panel goes with it. */
    void closeWindow() { window.reset(); }

    bool windowOpen() const noexcept { return window != nullptr; }

    VirtualMidiPortService ports;
    VirtualDeviceLink link;
    ModalBoxCatcher boxes;
    std::unique_ptr<HelloWorldWindow> window;
    PanelControls controls;
};
