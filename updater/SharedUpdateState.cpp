// SPDX-License-Identifier: GPL-3.0-or-later
#include "SharedUpdateState.h"

void SharedUpdateState::restart() noexcept
{
    armed = false;
    bytesSent = 0;
    model = 0;
    currentPhase = PhaseIdentify;
    lastAnswerSize = 0;
    lastUnactedCode = noCode;
    replyStatus.store (ReplyOk, std::memory_order_release);
    published.reset();
}

const juce::MidiMessage& SharedUpdateState::prepareRequest (const unsigned char* body, int length)
{
    // Pending before the message leaves; the input thread reads the request only once armed.
    replyStatus.store (ReplyPending, std::memory_order_release);
    lastAnswerSize = 0;
    lastUnactedCode = noCode;
    // Emplaced, not assigned: this toolkit's move assignment of a MidiMessage leaks the
    // buffer it replaces, a whole packet each time.
    request.emplace (juce::MidiMessage::createSysExMessage (body, length));
    return *request;
}

void SharedUpdateState::copyLastAnswer (UpdateExchange& exchange) const noexcept
{
    exchange.answerSize = lastAnswerSize.load();

    for (int i = 0; i < juce::jmin (exchange.answerSize, UpdateExchange::shownBytes); ++i)
        exchange.answer[i] = lastAnswer[i].load (std::memory_order_relaxed);

    exchange.unactedCode = unactedCode();
}

std::optional<int> SharedUpdateState::unactedCode() const noexcept
{
    const int code = lastUnactedCode.load();
    return code == noCode ? std::nullopt : std::optional<int> (code);
}

AwaitedAnswer SharedUpdateState::snapshot() const noexcept
{
    AwaitedAnswer awaited;
    awaited.armed = armed.load (std::memory_order_acquire);
    awaited.phase = currentPhase.load();
    awaited.sentBytes = bytesSent.load();
    awaited.deviceId = model.load();

    if (awaited.armed)
    {
        awaited.request = request->getRawData();
        awaited.requestSize = request->getRawDataSize();
    }

    return awaited;
}

void SharedUpdateState::publish (const ReplyStep& step, const unsigned char* message, int size) noexcept
{
    if (step.verdict != AnswerVerdict::Rejected)
    {
        // An ended wait takes nothing more: a second copy of this answer must not count
        // for the next request, nor move the phase or the count while the thread reads them.
        armed.store (false, std::memory_order_relaxed);
        model = step.deviceId;
        currentPhase = step.phase;
        bytesSent = step.sentBytes;
    }

    for (int i = 0; i < juce::jmin (size, UpdateExchange::shownBytes); ++i)
        lastAnswer[i].store (message[i], std::memory_order_relaxed);

    lastAnswerSize = size;

    // Last, and with release: the thread sees the stores above once it reads the status;
    // the event only wakes its wait early.
    replyStatus.store (step.status, std::memory_order_release);
    published.signal();
}
