// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../support/DeviceAnswers.h"

#include "../../cli/TerminalUpdater.h"
#include "../../emulator/VirtualDeviceLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

/** Signals at chosen points of an update: each once the device has accepted so many
    packets (-1: once it has seen any message), or once it has received a request of a
    given step, with the fixture's clock set to a time then. Read on the thread that runs
    the update, which is also the one the sinks run on. */
class ScriptedInterrupts final : public InterruptSource
{
public:
    enum class Signal { StopRequest, Hangup };   // Ctrl-C or SIGTERM; SIGHUP

    struct Press
    {
        int afterPackets;
        double atMs;
        Signal signal = Signal::StopRequest;
        std::optional<DeviceStep> onRequestOf {};   // instead of afterPackets
    };

    ScriptedInterrupts (double& clockMsToSet) : clockMs (clockMsToSet) {}

    void watch (const DeviceEmulator& deviceToWatch, std::vector<Press> pressesToMake)
    {
        device = &deviceToWatch;
        presses = std::move (pressesToMake);
    }

    int stopRequestsSoFar() const noexcept override { return madeSoFar (Signal::StopRequest); }
    int hangupsSoFar() const noexcept override      { return madeSoFar (Signal::Hangup); }

private:
    int madeSoFar (Signal signal) const
    {
        while (device != nullptr && made < presses.size() && reached (presses[made]))
            clockMs = presses[made++].atMs;

        return static_cast<int> (std::count_if (presses.begin(), presses.begin() + static_cast<std::ptrdiff_t> (made),
                                                [signal] (const Press& press) { return press.signal == signal; }));
    }

    bool reached (const Press& press) const
    {
        if (press.onRequestOf)
            return device->requestsReceived (*press.onRequestOf) > 0;

        return press.afterPackets < 0 ? ! device->seen().empty() : device->packetsAccepted() >= press.afterPackets;
    }

    double& clockMs;
    const DeviceEmulator* device = nullptr;
    std::vector<Press> presses;
    mutable size_t made = 0;
};

/** The fixture's ports, with every opening counted: bad input must open none. */
class CountingPorts final : public MidiPortService
{
public:
    explicit CountingPorts (MidiPortService& portsToCount) : ports (portsToCount) {}

    juce::StringArray readInputNames() override  { return ports.readInputNames(); }
    juce::StringArray readOutputNames() override { return ports.readOutputNames(); }
    juce::StringArray inputAddresses() override  { return ports.inputAddresses(); }
    juce::StringArray outputAddresses() override { return ports.outputAddresses(); }

    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override
    {
        ++inputsOpened;
        return ports.openInput (index, callback);
    }

    std::unique_ptr<MidiOutputPort> openOutput (int index) override
    {
        ++outputsOpened;
        return ports.openOutput (index);
    }

    int inputsOpened = 0, outputsOpened = 0;

private:
    MidiPortService& ports;
};

/** What one run of q5v-update printed and returned. */
struct CliRun
{
    int status = -1;
    std::string out, err;

    std::vector<std::string> outLines() const { return linesOf (out); }
    std::vector<std::string> errLines() const { return linesOf (err); }

    static std::vector<std::string> linesOf (const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream (text);

        for (std::string line; std::getline (stream, line);)
            lines.push_back (line);

        return lines;
    }
};

/** In-memory ports for q5v-update: emulated Q5v devices and ports that are no Q5v, with
    every message each port was sent kept. Each device or pair added has a sequencer client
    of its own, numbered from 128 in the order added: its input is port 0, its output the
    last port. */
class CliFixture
{
public:
    /** A port pair with a Q5v behind it that answers as device deviceId. */
    VirtualDeviceLink& addDeviceWithId (std::uint8_t deviceId)
    {
        FaultScript script;
        script.deviceId = deviceId;
        return addDevice (script);
    }

    /** An emulated Q5v on the port pair "Q5v Emulator". */
    VirtualDeviceLink& addDevice (FaultScript script = {})
    {
        devices.push_back (std::make_unique<VirtualDeviceLink> (ports, std::move (script)));
        return *devices.back();
    }

    /** A port pair named name on which whatever is sent comes straight back, as through a
        MIDI thru box. */
    void addEcho (const juce::String& name)
    {
        ports.beginClient();
        const int input = ports.addInput (name);
        ports.addOutput (name, [this, name, input] (const juce::MidiMessage& message)
        {
            keep (name, message);
            ports.sendToHost (input, message);
        });
    }

    /** A port pair on which another maker's device answers the identity request, with the
        Q5v's model byte. */
    void addOtherMaker (const juce::String& name)
    {
        ports.beginClient();
        const int input = ports.addInput (name);
        ports.addOutput (name, [this, name, input] (const juce::MidiMessage& message)
        {
            keep (name, message);
            static const unsigned char reply[] = { 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x41, 0x4B, 0x00, 0x00, 0x00,
                                                   0x45, 0x4D, 0x55, 0x30, 0xF7 };
            ports.sendToHost (input, juce::MidiMessage (reply, static_cast<int> (sizeof (reply))));
        });
    }

    /** Two outputs, name + " A" and name + " B", each to a Q5v behind a merge box whose one
        input, name, carries the answers of both. The Q5vs answer the identity request only. */
    void addMergeBox (const juce::String& name)
    {
        ports.beginClient();
        const int input = ports.addInput (name);

        for (const auto* suffix : { " A", " B" })
        {
            const auto outputName = name + suffix;
            ports.addOutput (outputName, [this, outputName, input] (const juce::MidiMessage& message)
            {
                keep (outputName, message);
                static const unsigned char reply[] = { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x4B, 0x00, 0x00, 0x00,
                                                       0x45, 0x4D, 0x55, 0x30, 0xF7 };
                const auto* bytes = message.getRawData();

                if (message.getRawDataSize() == 6 && bytes[3] == 0x06 && bytes[4] == 0x01)
                    ports.sendToHost (input, juce::MidiMessage (reply, static_cast<int> (sizeof (reply))));
            });
        }
    }

    /** A port pair with nothing behind it. */
    void addSilent (const juce::String& name)
    {
        ports.beginClient();
        ports.addInput (name);
        ports.addOutput (name, [this, name] (const juce::MidiMessage& message) { keep (name, message); });
    }

    CliRun run (const std::vector<std::string>& arguments, bool onTerminal = false)
    {
        return runWith (interrupts, arguments, onTerminal);
    }

    /** The same, with the signals from source instead of the scripted ones. */
    CliRun runWith (const InterruptSource& source, const std::vector<std::string>& arguments, bool onTerminal = false)
    {
        std::vector<const char*> argv { "q5v-update" };

        for (const auto& argument : arguments)
            argv.push_back (argument.c_str());

        std::ostringstream out, err;
        TerminalText text (out, err, onTerminal);
        TerminalUpdater updater ({ counted, text, source, consoleClose, [this] { return clockMs; }, whyNoMidiService });

        CliRun result;
        result.status = updater.run (ArgumentsOf (static_cast<int> (argv.size()), argv.data()));
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    /** Every message sent to the port name, other than an emulated device's, in order. */
    std::vector<std::vector<unsigned char>> sentTo (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return sent[name];
    }

    /** The bytes of every message the device received. */
    static std::vector<std::vector<unsigned char>> seenBy (const VirtualDeviceLink& device)
    {
        std::vector<std::vector<unsigned char>> messages;

        for (const auto& message : device.device().seen())
            messages.push_back (message.bytes);

        return messages;
    }

    static inline const std::vector<unsigned char> identityRequest { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };

    double clockMs = 0.0;
    juce::String whyNoMidiService;   // set: the computer has no MIDI service
    ScriptedInterrupts interrupts { clockMs };
    ConsoleCloseStop consoleClose;
    VirtualMidiPortService ports;
    CountingPorts counted { ports };

private:
    void keep (const juce::String& name, const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> guard (lock);
        sent[name].emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    std::vector<std::unique_ptr<VirtualDeviceLink>> devices;
    std::mutex lock;
    std::map<juce::String, std::vector<std::vector<unsigned char>>> sent;
};
