// SPDX-License-Identifier: GPL-3.0-or-later
// The update procedure: "SysExThread" walks the step table (firmware/UpdateSteps.h),
// sending one request at a time and polling for its answer; the MIDI input thread reads
// the answers by the same table. They share the atomics of the panel.
#include "MainComponent.h"

#include "../firmware/ReplyRules.h"
#include "../firmware/UpdateMessages.h"

#include <cmath>
#include <optional>

namespace
{
constexpr int pollsPerWait = 5000; // of 1 ms each: a wait lasts at least 5 s
constexpr int sysExFramingBytes = 2;  // F0 and F7 around a body
constexpr double stopCheckMs = 10.0;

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
    std::optional<UnderwayScope> underway;

    for (const auto& step : updateSteps)
    {
        while (phase.load() == step.phase)
        {
            if (threadShouldExit())
                return;

            if (step.deviceMayBeUpdating && ! underway)
                underway.emplace (updateUnderway);

            if (step.holdsBackForLateCopies && ! letLateCopiesPass())
                return;

            if (! performStep (step))
                return;

            if (step.onAccepted == OnAccepted::CountPacket && ! threadShouldExit())
                showProgress();
        }
    }

    if (! threadShouldExit())
        showCompleted();
}

bool MainComponent::letLateCopiesPass()
{
    // As long as a data packet takes to leave, which is what keeps a late copy out of a
    // packet's own wait. A fixed time, not "until the input is quiet": a device that sends
    // something every few hundred milliseconds must not hold the end back for ever.
    // Nothing is armed now, so whatever arrives meanwhile answers nothing.
    const double holdMs = 1000.0 * midiOutput->secondsToSend (CodePacketBodyLength (packetSize) + sysExFramingBytes);
    const double end = juce::Time::getMillisecondCounterHiRes() + holdMs;

    for (;;)
    {
        if (threadShouldExit())
            return false;

        const double leftMs = end - juce::Time::getMillisecondCounterHiRes();

        if (leftMs <= 0.0)
            return true;

        // Woken at once by a stop request.
        wait (static_cast<int> (std::ceil (juce::jmin (leftMs, stopCheckMs))));
    }
}

MainComponent::RequestBody MainComponent::buildRequest (StepRequest request)
{
    switch (request)
    {
        case StepRequest::Identity:
            return { exd_id, requestBodyLength };
        case StepRequest::VersionUp:
            return { sendBuffer.get(), BuildDeviceRequest (sendBuffer.get(), exd_versionup, deviceId.load()) };
        case StepRequest::CodePacket:
            return { sendBuffer.get(), createCodePacketMessage (static_cast<unsigned int> (romAddress + sentBytes.load()), packetSize) };
        case StepRequest::Processed:
            return { sendBuffer.get(), BuildDeviceRequest (sendBuffer.get(), exd_processed, deviceId.load()) };
    }

    return { exd_id, 0 };
}

bool MainComponent::performStep (const UpdateStep& step)
{
    const auto request = buildRequest (step.request);
    const auto answer = sendAndWaitForAnswer (request.bytes, request.length);

    switch (answer.result)
    {
        case WaitResult::Accepted: return true;
        case WaitResult::Stopped:  return false;
        case WaitResult::Halted:   showBox ("ERROR", placeholderRefusal); return false;
        case WaitResult::TimedOut:
        case WaitResult::SendFailed:
            showBox ("ERROR", juce::String::formatted ("Time out error. %d-(%d)", step.stage, answer.status));
            return false;
    }

    return false;
}

MainComponent::Answer MainComponent::sendAndWaitForAnswer (const unsigned char* body, int length)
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

    const auto sent = midiOutput->sendMessageBlocking (*currentRequest, control);
    Answer answer;

    if (sent == MidiOutputPort::SendResult::Sent)
        answer = waitForAnswer();
    else
        answer = { sent == MidiOutputPort::SendResult::Stopped ? WaitResult::Stopped : WaitResult::SendFailed,
                   replyStatus.load (std::memory_order_acquire) };

    armed.store (false, std::memory_order_release);
    return answer;
}

MainComponent::Answer MainComponent::waitForAnswer()
{
    for (int polls = pollsPerWait;;)
    {
        // Read once per round: the status that decides is the one shown, so an answer
        // landing as the last poll ends counts, and is never shown as N-(0).
        const int status = replyStatus.load (std::memory_order_acquire);

        if (status == ReplyOk)
            return { WaitResult::Accepted, status };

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

void MainComponent::handleMessagesLost (MidiInputPort* source)
{
    // A System Reset read before the loss is not directly followed by what comes next.
    if (source != nullptr && source == activeInput.load (std::memory_order_acquire))
        afterSystemReset = false;
}
