// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows updater on the system's MIDI ports: a whole update through our own WinMM
// output to the device behind the port that Q5V_DEVICE_PORT names (part of its name). Run
// under wine in the system test's VM, where wine's ALSA driver lists the sequencer's ports
// (tests/system/README.md); elsewhere there is no port to name, and it is skipped. And the
// real WinMM calls looking for a port no device has, which runs everywhere under wine.
#include "../support/MessagePump.h"
#include "../support/ModalBoxCatcher.h"
#include "../support/PanelControls.h"

#include "../../app/HelloWorldWindow.h"
#include "../../midi/SystemMidiPortService.h"
#include "../../midi/WinMmMidiOutput.h"

namespace
{
// The first item of a list whose text holds the name.
int itemIdNamed (juce::ComboBox& list, const juce::String& name)
{
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemText (i).containsIgnoreCase (name))
            return list.getItemId (i);

    return 0;
}
}

TEST (SystemPorts, UpdatesTheDeviceBehindTheNamedPort)
{
    const auto portName = juce::SystemStats::getEnvironmentVariable ("Q5V_DEVICE_PORT", {});

    if (portName.isEmpty())
        GTEST_SKIP() << "Q5V_DEVICE_PORT names no MIDI port with a device behind it";

    SystemMidiPortService ports;
    ModalBoxCatcher boxes;
    HelloWorldWindow window ([&ports] { return std::make_unique<MainComponent> (ports); });
    const auto controls = PanelControls::find (*window.getContentComponent());
    ASSERT_TRUE (controls.complete());

    const int input = itemIdNamed (*controls.inputBox, portName);
    const int output = itemIdNamed (*controls.outputBox, portName);
    ASSERT_NE (input, 0) << "no input named \"" << portName << "\" among: " << ports.readInputNames().joinIntoString (", ");
    ASSERT_NE (output, 0) << "no output named \"" << portName << "\" among: " << ports.readOutputNames().joinIntoString (", ");
    controls.inputBox->setSelectedId (input);
    controls.outputBox->setSelectedId (output);

    controls.execute->triggerClick();
    // 80 packets of 4700 bytes at a DIN wire's 3125 bytes/s take two minutes.
    ASSERT_TRUE (pumpUntil ([&] { return ! boxes.boxes().empty(); }, 600000)) << "no box within 10 minutes";
    EXPECT_EQ (boxes.boxes().front().message, "Version update completed!");
    EXPECT_EQ (controls.status->getText(), "327680/327680");
}

// The real WinMM calls (midi/WinMmSystemCalls.cpp) listing the system's devices: a name that
// no device has finds nothing to open, and nothing is left behind.
TEST (SystemPorts, APortNoDeviceHasCannotBeOpened)
{
    EXPECT_EQ (OpenWinMmMidiOutput ("Q5v no device has this name"), nullptr);
}
