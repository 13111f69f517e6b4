// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortList.h"
#include "TerminalText.h"

#include "../firmware/DeviceFirmData.h"
#include "../midi/MidiPortService.h"

#include <array>
#include <functional>
#include <mutex>
#include <vector>

/** A byte as lines show it: two hex digits, "4B". */
juce::String HexByte (int byte);

/** A port pair on which a Q5v answered the identity request. */
struct FoundDevice
{
    /** The device ID the update's identity request is addressed to. */
    static constexpr int updateDeviceId = 0x00;

    int inputIndex = -1, outputIndex = -1;
    juce::String inputName, outputName;
    juce::String inputAddress, outputAddress;   // what tells it from a twin on ports of its names
    int model = 0;
    int deviceId = updateDeviceId;              // identity byte 2: the ID the device answers as
    std::array<unsigned char, 4> revision {};   // identity bytes 10 to 13, shown only
    bool hasRevision = false;                   // the reply was long enough to hold them

    /** Whether the update's request, addressed to device 00, reaches it. A device answers
        the request to all devices and the one to its own ID, and names its ID in the reply. */
    bool reachable() const noexcept { return deviceId == updateDeviceId; }

    /** Why the update cannot reach it; empty when it can. */
    juce::String whyUnreachable() const;

    /** The revision as hex digits ("454D5530") and as text ("EMU0"); empty if not given. */
    juce::String revisionHex() const;
    juce::String revisionText() const;

    /** "input 128:0 "A" output 128:1 "B"", as lines name the pair. */
    juce::String pair() const;

    /** The line --find prints for it. */
    juce::String describe() const;
};

/** Finds the port pairs a Q5v answers on: sends the MIDI standard's identity request, and
    nothing else, to each output in turn, and listens on every input for a second after
    each. A reply counts as the Q5v's by the bytes an update reads of it (maker byte 5,
    model byte 6) and nothing more: an echo of the request or another maker's reply does
    not. Its device ID (byte 2) only tells whether the update can reach it. */
class IdentityFinder final : private MidiInputPortCallback
{
public:
    static constexpr int listenMs = 1000;

    /** The universal identity request, to every device on the cable (device ID 7F). */
    static const unsigned char identityRequest[6];

    struct Result
    {
        std::vector<FoundDevice> found;
        bool stopped = false;   // a stop was asked for before every output was tried
        int outputsAsked = 0;   // outputs the request left on: none means none could be used

        /** The found devices the update can reach. */
        std::vector<FoundDevice> reachable() const;
    };

    IdentityFinder (MidiPortService& ports, TerminalText& text);

    /** Tries every output; inputs and outputs are the ports the service read last. A port that
        cannot be opened is passed by, with a line on stderr. stopRequested is polled every 10 ms. */
    Result find (const PortList& inputs, const PortList& outputs, const std::function<bool()>& stopRequested);

private:
    struct OpenInput
    {
        int index;
        std::unique_ptr<MidiInputPort> port;
    };

    // The inputs' own threads.
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;

    void openInputs (const PortList& inputs);
    void closeInputs();
    bool tryOutput (int outputIndex, const juce::String& described, const std::function<bool()>& stopRequested,
                    int& outputsAsked);
    bool listen (const std::function<bool()>& stopRequested);

    MidiPortService& ports;
    TerminalText& text;
    DeviceFirmData firmData;
    std::vector<OpenInput> open;   // fixed while the inputs run

    std::mutex answersLock;        // guards the two below, against the inputs' threads
    int askedOutput = -1;          // the output whose answers are awaited now; -1: none
    std::vector<FoundDevice> answered;

    JUCE_DECLARE_NON_COPYABLE (IdentityFinder)
};
