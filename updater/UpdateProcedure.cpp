// The update procedure: "SysExThread" sends one request at a time and polls for the
// answer; the MIDI input thread reads the answers. They share the atomics of the panel.
#include "MainComponent.h"

#include "../firmware/ReplyReading.h"
#include "../firmware/UpdateMessages.h"

namespace
{
constexpr int pollsPerWait = 5000; // of 1 ms each: a wait lasts at least 5 s
}

void MainComponent::run()
{
    while (phase.load() <= PhaseIdentify && ! threadShouldExit())
        if (sendRequest (exd_id, requestBodyLength) == WaitResult::TimedOut)
            return showTimeOut (1);

    const int versionUpLength = BuildDeviceRequest (sendBuffer.get(), exd_versionup, deviceId.load());
    struct Underway
    {
        explicit Underway (std::atomic<bool>& f) : flag (f) { flag = true; }
        ~Underway() { flag = false; }
        std::atomic<bool>& flag;
    } underway (updateUnderway);

    while (phase.load() <= PhaseVersionUp && ! threadShouldExit())
        if (sendRequest (sendBuffer.get(), versionUpLength) == WaitResult::TimedOut)
            return showTimeOut (2);

    while (! threadShouldExit())
    {
        const int length = createCodePacketMessage (static_cast<unsigned int> (romAddress + sentBytes.load()), packetSize);

        if (sendRequest (sendBuffer.get(), length) == WaitResult::TimedOut)
            return showTimeOut (3);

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
        if (sendRequest (sendBuffer.get(), processedLength) == WaitResult::TimedOut)
            return showTimeOut (4);

    if (! threadShouldExit())
        showCompleted();
}

MainComponent::WaitResult MainComponent::sendRequest (const unsigned char* body, int length)
{
    // Pending before the message leaves, so an answer that overtakes the send is kept.
    replyStatus.store (ReplyPending, std::memory_order_release);
    SendControl control;
    control.stopRequested = [this] { return threadShouldExit(); };

    if (midiOutput->sendMessageNow (juce::MidiMessage::createSysExMessage (body, length), control)
            != MidiOutputPort::SendResult::Sent)
        return threadShouldExit() ? WaitResult::Stopped : WaitResult::TimedOut;

    return waitForReply();
}

MainComponent::WaitResult MainComponent::waitForReply()
{
    for (int polls = pollsPerWait;;)
    {
        if (replyStatus.load (std::memory_order_acquire) == ReplyOk)
            return WaitResult::Answered;

        if (threadShouldExit())
            return WaitResult::Stopped;

        juce::Thread::sleep (1);

        if (--polls == 0)
            return threadShouldExit() ? WaitResult::Stopped : WaitResult::TimedOut;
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

void MainComponent::showTimeOut (int stage)
{
    const int status = replyStatus.load (std::memory_order_acquire);
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "ERROR",
                                       juce::String::formatted ("Time out error. %d-(%d)", stage, status),
                                       "OK", nullptr);
}

void MainComponent::showCompleted()
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, juce::String(),
                                       "Version update completed!", "OK", nullptr);
}

void MainComponent::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    if (source != midiInput.get() || ! message.isSysEx())
        return;

    // Act only while a reply is awaited. Between an accepted reply and the next request
    // the thread is reading phase and sentBytes; an answer sent twice must not move them,
    // or the next packet would be taken from the wrong place in the image.
    if (replyStatus.load (std::memory_order_acquire) == ReplyOk)
        return;

    const int currentPhase = phase.load();
    const auto reading = ReadReply (currentPhase, message.getRawData(), message.getRawDataSize(), *firmData);

    if (reading.outcome == ReplyReading::Outcome::Ignored)
        return;

    if (reading.outcome == ReplyReading::Outcome::Accepted)
    {
        switch (currentPhase)
        {
            case PhaseIdentify:  deviceId = reading.deviceId; phase = PhaseVersionUp; break;
            case PhaseVersionUp: phase = PhaseTransfer; break;
            case PhaseTransfer:  sentBytes = sentBytes.load() + packetSize; break;
            case PhaseProcessed: phase = PhaseDone; break;
            default: break;
        }
    }

    // Last, with release: the thread sees the stores above once it reads ReplyOk.
    replyStatus.store (reading.status, std::memory_order_release);
}
