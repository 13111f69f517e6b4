// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPortService.h"
#include "TimedDelivery.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

/** In-memory MIDI ports for tests and the demo. The far end of each output is a sink
    function, called on the sender's thread; the far end of each input queues messages
    with sendToHost, which a delivery thread of the service's own hands to the started
    ports, in order and at their due time, as a real MIDI service would.
    Each port has an address as on the ALSA sequencer, "client:port": clients are numbered
    from 128, as the sequencer numbers programs' clients, and a client's ports from 0 in the
    order they were added, inputs and outputs alike.
    The service must outlive the ports it opened. */
class VirtualMidiPortService final : public MidiPortService
{
public:
    using Sink = std::function<void (const juce::MidiMessage&)>;

    /** What stands between an output and its sink. */
    struct Wire
    {
        double bytesPerSecond = 0.0;  // 0: the message arrives at once; else it takes its time
        bool refusesWrites = false;   // every send fails, as a port whose service went away
    };

    VirtualMidiPortService();
    ~VirtualMidiPortService() override;

    /** The ports added from now on belong to a client of their own, the next number up,
        as each program's ports do on the sequencer. */
    void beginClient();

    /** Adds an input port named name; returns its index. */
    int addInput (const juce::String& name);

    /** Adds an output port whose messages go to sink at once; returns its index. */
    int addOutput (const juce::String& name, Sink sink) { return addOutput (name, std::move (sink), Wire()); }

    /** Adds an output port whose messages go to sink across wire; returns its index. */
    int addOutput (const juce::String& name, Sink sink, Wire wire);

    /** A port that cannot be opened stands for one that has gone away since it was listed. */
    void setInputOpenable (int index, bool openable);
    void setOutputOpenable (int index, bool openable);

    /** Queues message for delivery on input inputIndex after delayMs. */
    void sendToHost (int inputIndex, const juce::MidiMessage& message, double delayMs = 0.0);

    /** How many ports opened through this service are still open. */
    int openInputCount() const noexcept  { return liveInputs.load(); }
    int openOutputCount() const noexcept { return liveOutputs.load(); }

    juce::StringArray readInputNames() override;
    juce::StringArray readOutputNames() override;
    juce::StringArray inputAddresses() override;
    juce::StringArray outputAddresses() override;
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;

private:
    class InputPort;
    class OutputPort;

    struct PortEntry
    {
        juce::String name;
        juce::String address;
        bool openable = true;
        Sink sink; // outputs only
        Wire wire; // outputs only
    };

    struct Pending
    {
        int inputIndex;
        juce::MidiMessage message;
    };

    juce::String nextAddress();
    static juce::StringArray namesOf (const std::vector<PortEntry>&);
    static juce::StringArray addressesOf (const std::vector<PortEntry>&);
    void deliver (Pending&);
    void startPort (InputPort&);
    void stopPort (InputPort&);

    std::atomic<int> liveInputs { 0 }, liveOutputs { 0 };
    std::mutex mutex;
    std::vector<PortEntry> inputs, outputs;
    int client = 128, portsOnClient = 0;
    std::vector<InputPort*> startedPorts;

    // Held while a callback runs, so that stop() can wait for it to finish.
    std::mutex callbackMutex;

    // Last, so that its thread has stopped before anything it delivers with goes.
    TimedDelivery<Pending> delivery { [this] (Pending& item) { deliver (item); } };

    JUCE_DECLARE_NON_COPYABLE (VirtualMidiPortService)
};
