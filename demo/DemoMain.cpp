// SPDX-License-Identifier: GPL-3.0-or-later
// The updater's own window and panel, on an emulated device in memory instead of the
// computer's MIDI ports: a way to watch a whole update without the device.
#include "../app/DesktopSession.h"
#include "../app/HelloWorldWindow.h"
#include "../app/QuitSignals.h"
#include "../emulator/VirtualDeviceLink.h"

namespace
{
// Slow enough that the bar visibly moves: 80 packets of 40 ms take about 3 s.
FaultScript demoDevice()
{
    FaultScript script;
    script.flashWriteMs = 40.0;
    return script;
}

constexpr const char* unconnectedPortName = "Nothing Connected";
}

class DemoApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "ORBEK Dodadade System Updater Demo"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String&) override
    {
        ports = std::make_unique<VirtualMidiPortService>();
        device = std::make_unique<VirtualDeviceLink> (*ports, demoDevice());
        // A port pair with nothing behind it, listed after the device: choosing it shows
        // what a wrong port choice looks like.
        ports->addInput (unconnectedPortName);
        ports->addOutput (unconnectedPortName, [] (const juce::MidiMessage&) {});
        mainWindow = std::make_unique<HelloWorldWindow> ([this] { return std::make_unique<MainComponent> (*ports); });
        quitSignals = std::make_unique<QuitSignals> (*mainWindow, "q5v-updater-demo");
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->quitAsTheSystemAsks();
        else
            quit();
    }

    void shutdown() override
    {
        // The panel closes its ports first; the device and the ports go after it.
        quitSignals.reset();
        mainWindow.reset();
        device.reset();
        ports.reset();
    }

private:
    std::unique_ptr<VirtualMidiPortService> ports;
    std::unique_ptr<VirtualDeviceLink> device;
    std::unique_ptr<HelloWorldWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
};

static juce::JUCEApplicationBase* createDemoApplication()
{
    return new DemoApplication();
}

// JUCE's own entry point: main on Linux, WinMain on Windows (where the arguments come
// from the system, not from here).
extern "C" JUCE_MAIN_FUNCTION
{
    if (! desktopSessionAvailable ("q5v-updater-demo"))
        return 1;

    juce::JUCEApplicationBase::createInstance = &createDemoApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
