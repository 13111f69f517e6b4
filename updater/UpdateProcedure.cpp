// SPDX-License-Identifier: GPL-3.0-or-later
// The update procedure: "SysExThread" sends one request at a time and polls for the
// answer; the MIDI input thread reads the answers. They share the atomics of the panel.
#include "MainComponent.h"

#include "../firmware/ReplyRules.h"
#include "../firmware/UpdateMessages.h"

namespace
{
constexpr int pollsPerWait = 5000; // of 1 ms each: a wait lasts at least 5 s

const char* const placeholderRefusal =
    "This updater holds a placeholder image, not firmware. It updates only the Q5v emulator; "
    "build it with the released image (see README).";

/** Holds the flag up for as long as the device may be in update mode on our account. */
class UnderwayScope final
{
public:
    explicit UnderwayScope (std::atomic<bool>& flagToUse) : flag (flagToUse) { flag = true; }
    ~UnderwayScope() { flag = false; }

private:
    std::atomic<bool>& flag;
};
}

void MainComponent::run()
{
    while (phase.load() <= PhaseIdentify && ! threadShouldExit())
        if (! exchange (1, exd_id, requestBodyLength))
            return;

    if (threadShouldExit())
        return;

    const UnderwayScope underway (updateUnderway);
    const int versionUpLength = BuildDeviceRequest (sendBuffer.get(), exd_versionup, deviceId.load());

    while (phase.load() <= PhaseVersionUp && ! threadShouldExit())
        if (! exchange (2, sendBuffer.get(), versionUpLength))
            return;

    while (! threadShouldExit())
    {
        const int length = createCodePacketMessage (static_cast<unsigned int> (romAddress + sentBytes.load()), packetSize);

        if (! exchange (3, sendBuffer.get(), length))
            return;

        if (! threadShouldExit())
            showProgress();

        if (sentBytes.load() >= romSize)
        {
            phase = PhaseProcessed;
            break;
        }
    }

    const int processedLength = BuildDeviceRequest (sendBuffer.get(), exd_processed, deviceId.load());

    while (phase.load() <= PhaseProcessed && ! threadShouldExit())
        if (! exchange (4, sendBuffer.get(), processedLength))
            return;

    if (! threadShouldExit())
        showCompleted();
}

bool MainComponent::exchange (int stage, const unsigned char* body, int length)
{
    const auto answer = sendRequest (body, length);

    switch (answer.result)
    {
        case WaitResult::Answered: return true;
        case WaitResult::Stopped:  return false;
        case WaitResult::Halted:   showBox ("ERROR", placeholderRefusal); return false;
        case WaitResult::TimedOut:
        case WaitResult::SendFailed:
            showBox ("ERROR", juce::String::formatted ("Time out error. %d-(%d)", stage, answer.status));
            return false;
    }

    return false;
}

MainComponent::Answer MainComponent::sendRequest (const unsigned char* body, int length)
{
    // Pending before the message leaves; the handler reads the request only once armed.
    replyStatus.store (ReplyPending, std::memory_order_release);
    // Emplaced, not assigned: this toolkit's move assignment of a MidiMessage leaks the
    // buffer it replaces, a whole packet each time.
    currentRequest.emplace (juce::MidiMessage::createSysExMessage (body, length));

    SendControl control;
    control.stopRequested = [this] { return threadShouldExit(); };
    // The device cannot answer before our last byte reaches it: what comes earlier
    // answers an earlier request, such as a doubled answer to the one before.
    control.lastPieceLeaving = [this] { armed.store (true, std::memory_order_release); };

    const auto sent = midiOutput->sendMessageNow (*currentRequest, control);
    Answer answer;

    if (sent == MidiOutputPort::SendResult::Sent)
        answer = waitForReply();
    else
        answer = { sent == MidiOutputPort::SendResult::Stopped ? WaitResult::Stopped : WaitResult::SendFailed,
                   replyStatus.load (std::memory_order_acquire) };

    armed.store (false, std::memory_order_release);
    return answer;
}

MainComponent::Answer MainComponent::waitForReply()
{
    for (int polls = pollsPerWait;;)
    {
        // Read once per round: the status that decides is the one shown, so an answer
        // landing as the last poll ends counts, and is never shown as N-(0).
        const int status = replyStatus.load (std::memory_order_acquire);

        if (status == ReplyOk)
            return { WaitResult::Answered, status };

        if (status == ReplyNotEmulator)
            return { WaitResult::Halted, status };

        if (threadShouldExit())
            return { WaitResult::Stopped, status };

        if (polls == 0)
            return { WaitResult::TimedOut, status };

        // A poll of at most 1 ms that ends as soon as the handler stores a status. Only a
        // poll that ran its whole millisecond counts, so a device that keeps refusing
        // cannot shorten the wait below its 5 s.
        if (! statusStored.wait (1))
            --polls;
    }
}

void MainComponent::showProgress()
{
    // Gives up instead of waiting when the panel is being destroyed: then the message
    // thread is inside stopThread and could never grant the lock.
    const juce::MessageManagerLock lock (this);

    if (! lock.lockWasGained())
        return;

    const int sent = sentBytes.load();
    progress = static_cast<double> (sent) / static_cast<double> (romSize);
    statusLabel->setText (juce::String::formatted ("%d/%d", sent, romSize), juce::sendNotification);
}

void MainComponent::showBox (const juce::String& title, const juce::String& message)
{
    // The update has ended: closing the window now asks nothing.
    updateUnderway = false;
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, "OK", nullptr);
}

void MainComponent::showCompleted()
{
    updateUnderway = false;
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, juce::String(),
                                       "Version update completed!", "OK", nullptr);
}

void MainComponent::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    if (source == nullptr || source != activeInput.load (std::memory_order_acquire))
        return;

    // Read. The request is the thread's until it arms the wait, and stays as it is until
    // the wait has ended.
    AwaitedAnswer awaited;
    awaited.armed = armed.load (std::memory_order_acquire);
    awaited.phase = phase.load();
    awaited.sentBytes = sentBytes.load();
    awaited.deviceId = deviceId.load();
    awaited.afterSystemReset = afterSystemReset;

    if (awaited.armed)
    {
        awaited.request = currentRequest->getRawData();
        awaited.requestSize = currentRequest->getRawDataSize();
    }

    awaited.onlyTheEmulator = DeviceFirmData::holdsPlaceholder;

    // Advance.
    const auto step = StepOnMessage (awaited, message.getRawData(), message.getRawDataSize(), *firmData);
    afterSystemReset = step.afterSystemReset;

    if (step.verdict == ReplyStep::Verdict::Ignored)
        return;

    if (step.verdict != ReplyStep::Verdict::Rejected)
    {
        // An ended wait takes nothing more: a second copy of this answer must not count
        // for the next request, nor move phase or sentBytes while the thread reads them.
        armed.store (false, std::memory_order_relaxed);
        deviceId = step.deviceId;
        phase = step.phase;
        sentBytes = step.sentBytes;
    }

    // Publish, last and with release: the thread sees the stores above once it reads the
    // status; the event only wakes its poll early.
    replyStatus.store (step.status, std::memory_order_release);
    statusStored.signal();
}
