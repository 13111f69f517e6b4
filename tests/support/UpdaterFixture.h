// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessagePump.h"
#include "ModalBoxCatcher.h"
#include "PanelControls.h"

#include "../../app/HelloWorldWindow.h"
#include "../../emulator/VirtualDeviceLink.h"

#include <functional>
#include <memory>

/** The real window and panel on in-memory ports joined to an emulated device. */
class UpdaterFixture
{
public:
    /** Puts a port service of the test's own between the panel and the in-memory ports. */
    using WrapPorts = std::function<std::unique_ptr<MidiPortService> (MidiPortService&)>;

    explicit UpdaterFixture (FaultScript script = {}, VirtualMidiPortService::Wire wire = {}, const WrapPorts& wrap = {})
        : link (ports, std::move (script), wire),
          wrappedPorts (wrap ? wrap (ports) : nullptr),
          window (std::make_unique<HelloWorldWindow> ([this] { return std::make_unique<MainComponent> (panelPorts()); }))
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

    MidiPortService& panelPorts() { return wrappedPorts != nullptr ? *wrappedPorts : ports; }

    VirtualMidiPortService ports;
    VirtualDeviceLink link;
    std::unique_ptr<MidiPortService> wrappedPorts;
    ModalBoxCatcher boxes;
    std::unique_ptr<HelloWorldWindow> window;
    PanelControls controls;
};
