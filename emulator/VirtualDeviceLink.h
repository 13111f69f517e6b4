// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceEmulator.h"

#include "../midi/VirtualMidiPortService.h"

/** Joins an emulated device to in-memory ports: what the updater sends on the output
    "Q5v Emulator" reaches the emulator, and its answers come back on the input of the
    same name, later by the delays the emulator asks for. When the script sends noise "via
    another port", a second input, "Other Device", carries it. */
class VirtualDeviceLink final
{
public:
    static constexpr const char* portName = "Q5v Emulator";
    static constexpr const char* otherPortName = "Other Device";

    VirtualDeviceLink (VirtualMidiPortService& ports, FaultScript script = {});

    /** The same, with the updater's messages taking their time across wire. */
    VirtualDeviceLink (VirtualMidiPortService& ports, FaultScript script, VirtualMidiPortService::Wire wire);

    DeviceEmulator& device() noexcept { return emulator; }
    const DeviceEmulator& device() const noexcept { return emulator; }

    int inputIndex() const noexcept      { return deviceInput; }
    int outputIndex() const noexcept     { return deviceOutput; }

private:
    void receiveFromHost (const juce::MidiMessage& message);

    VirtualMidiPortService& ports;
    const bool sendsOnOtherPort;
    DeviceEmulator emulator;
    int deviceInput = -1, otherInput = -1, deviceOutput = -1;
};
