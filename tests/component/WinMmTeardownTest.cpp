// SPDX-License-Identifier: GPL-3.0-or-later
// The window closed while the Windows output waits for a driver that keeps its buffer:
// the panel stops "SysExThread" with a limit of 2000 ms, after which the toolkit would
// kill the thread inside the MIDI API. The output runs on a scripted driver here.
#include "../support/FakeWinMmDriver.h"
#include "../support/MessagePump.h"
#include "../support/ModalBoxCatcher.h"
#include "../support/PanelControls.h"

#include "../../app/HelloWorldWindow.h"
#include "../../midi/VirtualMidiPortService.h"
#include "../../midi/WinMmMidiOutput.h"

#include <gtest/gtest.h>

namespace
{
const juce::String devicePort ("Q5v Port");

/** An in-memory input, and as the output the Windows output on the given driver. */
class WinMmOutputPorts final : public MidiPortService
{
public:
    explicit WinMmOutputPorts (FakeWinMmDriver& driverToUse) : driver (driverToUse) { inputs.addInput (devicePort); }

    juce::StringArray readInputNames() override { return inputs.readInputNames(); }
    juce::StringArray readOutputNames() override { return { devicePort }; }

    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override
    {
        return inputs.openInput (index, callback);
    }

    std::unique_ptr<MidiOutputPort> openOutput (int) override { return OpenWinMmMidiOutput (devicePort, driver.makeCalls()); }

private:
    FakeWinMmDriver& driver;
    VirtualMidiPortService inputs;
};
}

TEST (WinMmTeardown, ClosingWhileTheDriverKeepsABufferStopsTheThreadWithinItsLimit)
{
    FakeWinMmDriver driver (FakeWinMmDriver::Script().holding (0, FakeWinMmDriver::never));
    WinMmOutputPorts ports (driver);
    ModalBoxCatcher boxes;
    auto window = std::make_unique<HelloWorldWindow> ([&ports] { return std::make_unique<MainComponent> (ports); });
    const auto controls = PanelControls::find (*window->getContentComponent());
    ASSERT_TRUE (controls.complete());

    controls.execute->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return driver.buffersHeld() == 1; }, 10000)) << "the identity request with the driver";
    pumpFor (50);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    window.reset();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;

    // Generous, and still short of the 2000 ms after which the thread would be killed.
    EXPECT_LT (closeMs, 1000.0);
    EXPECT_TRUE (boxes.boxes().empty());

    // The request cut short: reset, ended with F7, and the port closed with nothing left.
    const std::vector<std::uint8_t> identityThenEnd { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7, 0xF7 };
    EXPECT_EQ (driver.wire(), identityThenEnd);
    EXPECT_EQ (driver.resets(), 1);
    EXPECT_FALSE (driver.isOpen());
    EXPECT_EQ (driver.buffersAlive(), 0);
    EXPECT_TRUE (driver.misuses().empty());
}
