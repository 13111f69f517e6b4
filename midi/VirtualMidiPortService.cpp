// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualMidiPortService.h"

#include "DinWire.h"
#include "PacedPieces.h"

#include <algorithm>

class VirtualMidiPortService::InputPort final : public MidiInputPort
{
public:
    InputPort (VirtualMidiPortService& ownerToUse, int indexToUse, MidiInputPortCallback& callbackToUse)
        : owner (ownerToUse), index (indexToUse), callback (callbackToUse)
    {
        ++owner.liveInputs;
    }

    ~InputPort() override
    {
        owner.stopPort (*this);
        --owner.liveInputs;
    }

    void start() override { owner.startPort (*this); }
    void stop() override  { owner.stopPort (*this); }

    VirtualMidiPortService& owner;
    const int index;
    MidiInputPortCallback& callback;
};

class VirtualMidiPortService::OutputPort final : public MidiOutputPort
{
public:
    OutputPort (std::atomic<int>& liveCountToUse, const PortEntry& entry)
        : liveCount (liveCountToUse), sink (entry.sink), wire (entry.wire)
    {
        ++liveCount;
    }

    ~OutputPort() override { --liveCount; }

    // Called on the sender's thread. The far end gets the message once its last byte has
    // crossed the wire, as a device on a cable does; nothing else holds the pieces back.
    SendResult sendMessageBlocking (const juce::MidiMessage& message, const SendControl& control) override
    {
        if (wire.refusesWrites)
            return SendResult::Failed;

        const auto result = PacedPieces::sendUnpaced (message.getRawData(), message.getRawDataSize(), dinWirePieceBytes,
                                                      control, [this, &control] (const std::uint8_t*, int size)
                                                      {
                                                          return crossWire (size, control) ? SendResult::Sent : SendResult::Stopped;
                                                      });

        if (result == SendResult::Sent && sink)
            sink (message);

        return result;
    }

    double secondsToSend (int byteCount) const override
    {
        return wire.bytesPerSecond > 0.0 ? byteCount / wire.bytesPerSecond : 0.0;
    }

private:
    // Holds the sender while a piece crosses the wire: a pacer without credit makes each
    // piece wait its own time. False when a stop was asked for by the time it is across.
    bool crossWire (int bytes, const SendControl& control) const
    {
        if (wire.bytesPerSecond > 0.0 && ! TransmitPacer (wire.bytesPerSecond, 0.0).waitToSend (bytes, control.stopRequested))
            return false;

        return ! (control.stopRequested && control.stopRequested());
    }

    std::atomic<int>& liveCount;
    Sink sink;
    const Wire wire;
};

VirtualMidiPortService::VirtualMidiPortService() = default;
VirtualMidiPortService::~VirtualMidiPortService() = default;

void VirtualMidiPortService::beginClient()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (portsOnClient > 0)
    {
        ++client;
        portsOnClient = 0;
    }
}

// Called with the lock held.
juce::String VirtualMidiPortService::nextAddress()
{
    return juce::String (client) + ":" + juce::String (portsOnClient++);
}

int VirtualMidiPortService::addInput (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (mutex);
    inputs.push_back ({ name, nextAddress(), true, {}, {} });
    return static_cast<int> (inputs.size()) - 1;
}

int VirtualMidiPortService::addOutput (const juce::String& name, Sink sink, Wire wire)
{
    const std::lock_guard<std::mutex> lock (mutex);
    outputs.push_back ({ name, nextAddress(), true, std::move (sink), wire });
    return static_cast<int> (outputs.size()) - 1;
}

void VirtualMidiPortService::setInputOpenable (int index, bool openable)
{
    const std::lock_guard<std::mutex> lock (mutex);
    inputs.at (static_cast<size_t> (index)).openable = openable;
}

void VirtualMidiPortService::setOutputOpenable (int index, bool openable)
{
    const std::lock_guard<std::mutex> lock (mutex);
    outputs.at (static_cast<size_t> (index)).openable = openable;
}

void VirtualMidiPortService::sendToHost (int inputIndex, const juce::MidiMessage& message, double delayMs)
{
    delivery.postAfter (delayMs, Pending { inputIndex, message });
}

juce::StringArray VirtualMidiPortService::namesOf (const std::vector<PortEntry>& ports)
{
    juce::StringArray names;

    for (const auto& port : ports)
        names.add (port.name);

    return names;
}

juce::StringArray VirtualMidiPortService::addressesOf (const std::vector<PortEntry>& ports)
{
    juce::StringArray addresses;

    for (const auto& port : ports)
        addresses.add (port.address);

    return addresses;
}

juce::StringArray VirtualMidiPortService::readInputNames()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return namesOf (inputs);
}

juce::StringArray VirtualMidiPortService::readOutputNames()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return namesOf (outputs);
}

juce::StringArray VirtualMidiPortService::inputAddresses()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return addressesOf (inputs);
}

juce::StringArray VirtualMidiPortService::outputAddresses()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return addressesOf (outputs);
}

std::unique_ptr<MidiInputPort> VirtualMidiPortService::openInput (int index, MidiInputPortCallback& callback)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (! juce::isPositiveAndBelow (index, static_cast<int> (inputs.size())) || ! inputs[(size_t) index].openable)
        return nullptr;

    return std::make_unique<InputPort> (*this, index, callback);
}

std::unique_ptr<MidiOutputPort> VirtualMidiPortService::openOutput (int index)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (! juce::isPositiveAndBelow (index, static_cast<int> (outputs.size())) || ! outputs[(size_t) index].openable)
        return nullptr;

    return std::make_unique<OutputPort> (liveOutputs, outputs[(size_t) index]);
}

void VirtualMidiPortService::startPort (InputPort& port)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (std::find (startedPorts.begin(), startedPorts.end(), &port) == startedPorts.end())
        startedPorts.push_back (&port);
}

void VirtualMidiPortService::stopPort (InputPort& port)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        startedPorts.erase (std::remove (startedPorts.begin(), startedPorts.end(), &port), startedPorts.end());
    }

    // A callback that was already picked for this port may still be running; wait for it.
    const std::lock_guard<std::mutex> waitForCallback (callbackMutex);
}

// On the delivery thread, at the message's due time.
void VirtualMidiPortService::deliver (Pending& item)
{
    std::unique_lock<std::mutex> lock (mutex);
    std::vector<InputPort*> receivers;

    for (auto* port : startedPorts)
        if (port->index == item.inputIndex)
            receivers.push_back (port);

    // Take the callback lock before letting go of the port lock, so that a stop() that
    // removes a receiver now waits for this delivery instead of racing it.
    const std::lock_guard<std::mutex> callbackLock (callbackMutex);
    lock.unlock();

    for (auto* port : receivers)
        port->callback.handleIncomingMidiMessage (port, item.message);
}
