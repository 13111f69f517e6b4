// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateEngine.h"

#include "../firmware/UpdateMessages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace
{
using WaitClock = std::chrono::steady_clock;

// How long the device has to answer a request, from its last byte handed to the port.
constexpr auto answerWait = std::chrono::milliseconds (5000);
// A look at the status this long after the one before means this thread itself was held up
// (stopped, or starved of the processor), and the input thread may have been too: an answer
// that came in time can still be queued. It gets this long to be delivered.
constexpr auto heldUpAfter = std::chrono::milliseconds (250);
constexpr auto catchUpTime = std::chrono::milliseconds (500);
constexpr int sysExFramingBytes = 2;  // F0 and F7 around a body
constexpr double stopCheckMs = 10.0;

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

UpdateEngine::UpdateEngine (UpdateObserver& observerToUse)
    : observer (observerToUse),
      sendBuffer (std::make_unique<unsigned char[]> (static_cast<size_t> (firmData.getSizeSendbuffer())))
{
}

void UpdateEngine::restart()
{
    listenTo (nullptr);
    shared.restart();
    afterSystemReset = false;
}

UpdateOutcome UpdateEngine::run (MidiOutputPort& output, const std::function<bool()>& stopRequested)
{
    std::optional<UnderwayScope> underwayScope;

    for (const auto& step : updateSteps)
    {
        while (shared.phase() == step.phase)
        {
            // A stop carries its step, so that a front end can say what the device is left with.
            const UpdateOutcome stopped { UpdateOutcome::Kind::Stopped, step.stage };

            if (stopRequested())
                return end (stopped);

            if (step.deviceMayBeUpdating && ! underwayScope)
                underwayScope.emplace (underway);

            if (step.holdsBackForLateCopies && ! letLateCopiesPass (output, stopRequested))
                return end (stopped);

            const auto answer = sendAndWaitForAnswer (output, step, stopRequested);

            switch (answer.end)
            {
                case WaitEnd::Accepted: break;
                case WaitEnd::Stopped:  return end (stopped);
                case WaitEnd::Halted:   return end ({ UpdateOutcome::Kind::PlaceholderRefused, step.stage, ReplyNotEmulator });
                case WaitEnd::TimedOut:
                case WaitEnd::SendFailed:
                    return end ({ UpdateOutcome::Kind::TimedOut, step.stage, answer.status });
            }

            if (step.onAccepted == OnAccepted::CountPacket && ! stopRequested())
                observer.packetAccepted (shared.sentBytes(), firmData.getRomDataSize());
        }
    }

    // The device accepted the end: that is the truth even if a stop came meanwhile.
    return end ({ UpdateOutcome::Kind::Completed });
}

UpdateOutcome UpdateEngine::end (UpdateOutcome outcome)
{
    outcome.updateModeRequested = underway.load();
    outcome.acknowledgedBytes = shared.sentBytes();

    if (outcome.kind == UpdateOutcome::Kind::TimedOut)
        outcome.unactedCode = shared.unactedCode();

    // Ended: the device is no longer in update mode on our account, so quitting now asks nothing.
    underway = false;
    observer.updateEnded (outcome);
    return outcome;
}

bool UpdateEngine::letLateCopiesPass (MidiOutputPort& output, const std::function<bool()>& stopRequested)
{
    // As long as a data packet takes to leave, which is what keeps a late copy out of a
    // packet's own wait. A fixed time, not "until the input is quiet": a device that sends
    // something every few hundred milliseconds must not hold the end back for ever.
    // Nothing is armed now, so whatever arrives meanwhile answers nothing.
    const int packetOnWire = CodePacketBodyLength (firmData.getPacketSize()) + sysExFramingBytes;
    const double end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * output.secondsToSend (packetOnWire);

    for (;;)
    {
        if (stopRequested())
            return false;

        const double leftMs = end - juce::Time::getMillisecondCounterHiRes();

        if (leftMs <= 0.0)
            return true;

        juce::Thread::sleep (static_cast<int> (std::ceil (juce::jmin (leftMs, stopCheckMs))));
    }
}

UpdateEngine::Request UpdateEngine::buildRequest (StepRequest request)
{
    switch (request)
    {
        case StepRequest::Identity:
            return { exd_id, requestBodyLength };
        case StepRequest::VersionUp:
            return { sendBuffer.get(), BuildDeviceRequest (sendBuffer.get(), exd_versionup, shared.deviceId()) };
        case StepRequest::CodePacket:
            return { sendBuffer.get(), createCodePacketMessage (static_cast<unsigned int> (firmData.getRomDataAddress() + shared.sentBytes()),
                                                                firmData.getPacketSize()) };
        case StepRequest::Processed:
            break;
    }

    return { sendBuffer.get(), BuildDeviceRequest (sendBuffer.get(), exd_processed, shared.deviceId()) };
}

UpdateEngine::Answer UpdateEngine::sendAndWaitForAnswer (MidiOutputPort& output, const UpdateStep& step,
                                                        const std::function<bool()>& stopRequested)
{
    const auto body = buildRequest (step.request);
    const auto& request = shared.prepareRequest (body.body, body.length);

    UpdateExchange exchange;
    exchange.stage = step.stage;
    exchange.request = request.getRawData();
    exchange.requestSize = request.getRawDataSize();

    SendControl control;
    control.stopRequested = stopRequested;
    // The device cannot answer before our last byte reaches it: what comes earlier
    // answers an earlier request, such as a doubled answer to the one before.
    std::optional<WaitClock::time_point> armedAt;
    control.lastPieceLeaving = [this, &exchange, &armedAt]
    {
        exchange.sentAtMs = juce::Time::getMillisecondCounterHiRes();
        armedAt = WaitClock::now();
        shared.arm();
    };

    const auto sent = output.sendMessageBlocking (request, control);
    Answer answer;

    if (sent == MidiOutputPort::SendResult::Sent)
        answer = waitForAnswer (armedAt.value_or (WaitClock::now()) + answerWait, stopRequested);
    else
        answer = { sent == MidiOutputPort::SendResult::Stopped ? WaitEnd::Stopped : WaitEnd::SendFailed, shared.status() };

    shared.disarm();

    exchange.endedAtMs = juce::Time::getMillisecondCounterHiRes();
    exchange.status = answer.status;
    shared.copyLastAnswer (exchange);
    observer.exchangeEnded (exchange);

    return answer;
}

UpdateEngine::Answer UpdateEngine::waitForAnswer (WaitClock::time_point deadline,
                                                 const std::function<bool()>& stopRequested)
{
    // The deadline is on the clock, so the wait lasts its 5 s however long each sleep below
    // takes (a timer tick of 15.6 ms on Windows) and however many answers wake it early: no
    // message moves the deadline.
    auto lastLook = WaitClock::now();

    for (;;)
    {
        // Read once per round: the status that decides is the one shown, so an answer
        // landing as the deadline passes counts, and is never shown as N-(0).
        const int status = shared.status();

        if (status == ReplyOk)
            return { WaitEnd::Accepted, status };

        if (status == ReplyNotEmulator)
            return { WaitEnd::Halted, status };

        if (stopRequested())
            return { WaitEnd::Stopped, status };

        const auto now = WaitClock::now();

        if (now - lastLook > heldUpAfter)
            deadline = std::max (deadline, now + catchUpTime);

        lastLook = now;

        if (now >= deadline)
            return { WaitEnd::TimedOut, status };

        // At most 1 ms, and less when an answer is published.
        shared.waitForPublish (1);
    }
}

void UpdateEngine::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    if (source == nullptr || source != activeInput.load (std::memory_order_acquire))
        return;

    auto awaited = shared.snapshot();
    awaited.afterSystemReset = afterSystemReset;
    awaited.onlyTheEmulator = DeviceFirmData::holdsPlaceholder;

    const auto step = StepOnMessage (awaited, message.getRawData(), message.getRawDataSize(), firmData);
    afterSystemReset = step.afterSystemReset;

    if (step.verdict != AnswerVerdict::Ignored)
        shared.publish (step, message.getRawData(), message.getRawDataSize());
    else if (step.unactedCode)
        shared.noteUnactedCode (*step.unactedCode);
}

void UpdateEngine::handleMessagesLost (MidiInputPort* source)
{
    // A System Reset read before the loss is not directly followed by what comes next.
    if (source != nullptr && source == activeInput.load (std::memory_order_acquire))
        afterSystemReset = false;
}
