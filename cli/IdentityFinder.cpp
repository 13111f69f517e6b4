// SPDX-License-Identifier: GPL-3.0-or-later
#include "IdentityFinder.h"

#include "../firmware/ReplyReading.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr int deviceIdByte = 2;
constexpr int revisionFirstByte = 10;
constexpr int pollMs = 10;

char printable (unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F ? static_cast<char> (byte) : '.';
}
}

const unsigned char IdentityFinder::identityRequest[6] = { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };

juce::String HexByte (int byte)
{
    return juce::String::toHexString (byte).toUpperCase().paddedLeft ('0', 2);
}

juce::String FoundDevice::whyUnreachable() const
{
    if (reachable())
        return {};

    return "it answers as device " + HexByte (deviceId) + ", to the request to all devices only; the update addresses "
           "device " + HexByte (updateDeviceId) + ": set the Q5v's device ID to " + HexByte (updateDeviceId);
}

juce::String FoundDevice::revisionHex() const
{
    return hasRevision ? juce::String::toHexString (revision.data(), static_cast<int> (revision.size()), 0).toUpperCase()
                       : juce::String();
}

juce::String FoundDevice::revisionText() const
{
    juce::String shown;

    for (const auto byte : revision)
        shown << printable (byte);

    return hasRevision ? shown : juce::String();
}

juce::String FoundDevice::pair() const
{
    return "input " + DescribePort (inputName, inputAddress) + " output " + DescribePort (outputName, outputAddress);
}

juce::String FoundDevice::describe() const
{
    auto line = "found: " + pair() + ": model " + HexByte (model) + ", software revision ";

    if (hasRevision)
        line << juce::String::toHexString (revision.data(), static_cast<int> (revision.size())).toUpperCase() << " ("
             << revisionText().quoted() << ")";
    else
        line << "not given";

    return reachable() ? line : line + "; unreachable: " + whyUnreachable();
}

std::vector<FoundDevice> IdentityFinder::Result::reachable() const
{
    std::vector<FoundDevice> devices;
    std::copy_if (found.begin(), found.end(), std::back_inserter (devices), [] (const auto& d) { return d.reachable(); });
    return devices;
}

IdentityFinder::IdentityFinder (MidiPortService& portsToUse, TerminalText& textToUse)
    : ports (portsToUse), text (textToUse)
{
}

IdentityFinder::Result IdentityFinder::find (const PortList& inputs, const PortList& outputs,
                                             const std::function<bool()>& stopRequested)
{
    {
        const std::lock_guard<std::mutex> guard (answersLock);
        askedOutput = -1;
        answered.clear();
    }

    openInputs (inputs);
    Result result;

    for (int i = 0; i < outputs.size() && ! result.stopped; ++i)
        result.stopped = ! tryOutput (i, outputs.describe (i), stopRequested, result.outputsAsked);

    closeInputs();

    const std::lock_guard<std::mutex> guard (answersLock);

    for (auto device : answered)
    {
        device.inputName = inputs.name (device.inputIndex);
        device.inputAddress = inputs.address (device.inputIndex);
        device.outputName = outputs.name (device.outputIndex);
        device.outputAddress = outputs.address (device.outputIndex);
        result.found.push_back (device);
    }

    return result;
}

void IdentityFinder::openInputs (const PortList& inputs)
{
    for (int i = 0; i < inputs.size(); ++i)
    {
        if (auto port = ports.openInput (i, *this))
            open.push_back ({ i, std::move (port) });
        else
            text.problem ("could not open the input " + inputs.describe (i) + "; not listening to it");
    }

    // Started only once the list is complete: the callbacks read it.
    for (auto& input : open)
        input.port->start();
}

void IdentityFinder::closeInputs()
{
    for (auto& input : open)
        input.port->stop();

    open.clear();
}

bool IdentityFinder::tryOutput (int outputIndex, const juce::String& described, const std::function<bool()>& stopRequested,
                                int& outputsAsked)
{
    auto output = ports.openOutput (outputIndex);

    if (output == nullptr)
    {
        text.problem ("could not open the output " + described + "; not asking on it");
        return ! stopRequested();
    }

    const auto request = juce::MidiMessage (identityRequest, static_cast<int> (sizeof (identityRequest)));

    SendControl control;
    control.stopRequested = stopRequested;
    // No answer to this output can come before the request has left.
    control.lastPieceLeaving = [this, outputIndex]
    {
        const std::lock_guard<std::mutex> guard (answersLock);
        askedOutput = outputIndex;
    };

    const auto sent = output->sendMessageBlocking (request, control);
    bool goOn = false;

    switch (sent)
    {
        case MidiOutputPort::SendResult::Sent:    ++outputsAsked; goOn = listen (stopRequested); break;
        case MidiOutputPort::SendResult::Stopped: goOn = false; break;
        case MidiOutputPort::SendResult::Failed:
            text.problem ("could not send on the output " + described + "; not asking on it");
            goOn = ! stopRequested();
            break;
    }

    // What comes after the second answers nothing: it may be a late answer to this output.
    const std::lock_guard<std::mutex> guard (answersLock);
    askedOutput = -1;
    return goOn;
}

bool IdentityFinder::listen (const std::function<bool()>& stopRequested)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + listenMs;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (stopRequested())
            return false;

        juce::Thread::sleep (pollMs);
    }

    return ! stopRequested();
}

void IdentityFinder::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    const auto reading = ReadReply (PhaseIdentify, message.getRawData(), message.getRawDataSize(), firmData);

    if (reading.verdict != AnswerVerdict::Accepted)
        return;

    int inputIndex = -1;

    for (const auto& input : open)
        if (input.port.get() == source)
            inputIndex = input.index;

    FoundDevice device;
    device.inputIndex = inputIndex;
    device.model = reading.deviceId;
    device.deviceId = message.getRawData()[deviceIdByte];
    device.hasRevision = message.getRawDataSize() > revisionFirstByte + static_cast<int> (device.revision.size());

    if (device.hasRevision)
        std::copy_n (message.getRawData() + revisionFirstByte, device.revision.size(), device.revision.begin());

    const std::lock_guard<std::mutex> guard (answersLock);

    if (askedOutput < 0 || inputIndex < 0)
        return;

    device.outputIndex = askedOutput;

    for (const auto& known : answered)
        if (known.inputIndex == device.inputIndex && known.outputIndex == device.outputIndex)
            return;

    answered.push_back (device);
}
