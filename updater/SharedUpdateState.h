// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UpdateObserver.h"

#include "../firmware/ReplyRules.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

/** The state the sending thread and the MIDI input thread share during an update, and the
    one place that says in which order each may touch it.

    The input thread reads it whole with snapshot() and writes the reply rules' result with
    publish(), which stores the status last (release). The sending thread reads the status
    with acquire, and the phase, the byte count and the model only after it saw an accepted
    answer. The request is the sending thread's until it arms the wait, and stays as it is
    until the wait has been disarmed. */
class SharedUpdateState final
{
public:
    /** Back to the first step. Only while no input delivers to the engine. */
    void restart() noexcept;

    // The sending thread.

    /** The request about to be sent, F0 to F7; from now until its answer the status is pending. */
    const juce::MidiMessage& prepareRequest (const unsigned char* body, int length);

    /** The request's last byte is leaving: from now on an answer can be its own. */
    void arm() noexcept          { armed.store (true, std::memory_order_release); }
    void disarm() noexcept       { armed.store (false, std::memory_order_release); }

    int status() const noexcept  { return replyStatus.load (std::memory_order_acquire); }

    /** Waits up to ms for the input thread to publish; true if it did. */
    bool waitForPublish (int ms) { return published.wait (ms); }

    Phase phase() const noexcept   { return currentPhase.load(); }
    int sentBytes() const noexcept { return bytesSent.load(); }
    int deviceId() const noexcept  { return model.load(); }

    /** The first bytes of the last message that answered, for a trace, and the code of the
        last answer that was not acted on. */
    void copyLastAnswer (UpdateExchange& exchange) const noexcept;

    /** The code of the last answer to this request that the rules read but did not act on. */
    std::optional<int> unactedCode() const noexcept;

    // The MIDI input thread.

    /** What the reply rules need to know of the state, read now. */
    AwaitedAnswer snapshot() const noexcept;

    /** Stores what one answer did; an answer that ends the wait disarms it first, so that a
        second copy counts for nothing. */
    void publish (const ReplyStep& step, const unsigned char* message, int size) noexcept;

    /** Notes an answer that changes nothing, only so that a failure can say it came. */
    void noteUnactedCode (int code) noexcept { lastUnactedCode = code; }

private:
    std::atomic<int> replyStatus { ReplyOk };
    std::atomic<Phase> currentPhase { PhaseIdentify };
    std::atomic<int> bytesSent { 0 };
    std::atomic<int> model { 0 };
    std::atomic<bool> armed { false };
    std::optional<juce::MidiMessage> request;
    juce::WaitableEvent published;

    // Only a trace reads these, so a copy torn by two answers in a row is harmless.
    std::atomic<unsigned char> lastAnswer[UpdateExchange::shownBytes] {};
    std::atomic<int> lastAnswerSize { 0 };
    static constexpr int noCode = -1;
    std::atomic<int> lastUnactedCode { noCode };
};
