// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualDeviceLink.h"

VirtualDeviceLink::VirtualDeviceLink (VirtualMidiPortService& portsToUse, FaultScript script)
    : VirtualDeviceLink (portsToUse, std::move (script), VirtualMidiPortService::Wire())
{
}

VirtualDeviceLink::VirtualDeviceLink (VirtualMidiPortService& portsToUse, FaultScript script,
                                      VirtualMidiPortService::Wire wire)
    : ports (portsToUse),
      sendsOnOtherPort (script.noise.otherPort),
      emulator (std::move (script))
{
    // Its ports on a client of their own, as the emulator program's are.
    ports.beginClient();
    deviceInput = ports.addInput (portName);

    // Listed only when the script sends on it, so a plain device shows one port pair.
    if (sendsOnOtherPort)
        otherInput = ports.addInput (otherPortName);
    deviceOutput = ports.addOutput (portName, [this] (const juce::MidiMessage& message) { receiveFromHost (message); }, wire);
}

// Called on the updater's sending thread.
void VirtualDeviceLink::receiveFromHost (const juce::MidiMessage& message)
{
    const auto outputs = emulator.receive (message.getRawData(), static_cast<std::size_t> (message.getRawDataSize()));

    for (const auto& output : outputs)
    {
        // Raw bytes, copied as they are: in memory nothing splits a SysEx or a 0xFF out of it.
        const juce::MidiMessage reply (output.bytes.data(), static_cast<int> (output.bytes.size()));
        ports.sendToHost (output.viaOtherPort ? otherInput : deviceInput, reply, output.delayMs);
    }
}
