// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SharedUpdateState.h"
#include "UpdateObserver.h"

#include "../firmware/DeviceFirmData.h"
#include "../firmware/UpdateSteps.h"
#include "../midi/MidiInputPort.h"
#include "../midi/MidiOutputPort.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

/** The whole update, from the identity request to its outcome, with no window: it walks
    the step table (firmware/UpdateSteps.h), sending one request at a time through an output
    and waiting for the answer that accepts it, and reads the answers by the reply rules on
    the input's thread. It reports to its observer; it never shows anything itself. */
class UpdateEngine final
{
public:
    explicit UpdateEngine (UpdateObserver& observerToUse);

    /** Back to the first step, with no input listened to. Not while an update runs. */
    void restart();

    /** The input whose messages are answers; nullptr before that input is closed, since a
        port's stop() does not wait for a running callback on every platform. */
    void listenTo (MidiInputPort* input) noexcept { activeInput.store (input, std::memory_order_release); }

    /** Runs the update through output to its end, on the calling thread, and reports the
        outcome (also returned). stopRequested is polled at least every 10 ms; once it says
        true nothing more is sent. */
    UpdateOutcome run (MidiOutputPort& output, const std::function<bool()>& stopRequested);

    /** The input's own thread: reads one message by the reply rules. No lock, no wait. */
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message);

    /** The input's own thread: messages were lost before the next one. */
    void handleMessagesLost (MidiInputPort* source);

    /** True from the version-up request until the update has ended: stopping then would
        leave the device in update mode with part of its firmware written. Any thread. */
    bool isUpdateUnderway() const noexcept { return underway.load(); }

    int getImageSize() const noexcept { return firmData.getRomDataSize(); }

    /** Builds the data packet body for size image bytes at device address address in the
        send buffer; returns its length. */
    int createCodePacketMessage (unsigned int address, int size);

private:
    enum class WaitEnd
    {
        Accepted,    // the awaited answer accepted the request: the state has moved on
        Halted,      // a device this build must not update answered
        Stopped,     // a stop was requested
        TimedOut,    // 5 s on the clock without the answer
        SendFailed   // the MIDI service refused the request
    };

    struct Answer
    {
        WaitEnd end = WaitEnd::TimedOut;
        int status = ReplyPending;   // the status the wait ended on
    };

    struct Request
    {
        const unsigned char* body;
        int length;
    };

    Request buildRequest (StepRequest request);
    bool letLateCopiesPass (MidiOutputPort& output, const std::function<bool()>& stopRequested);
    Answer sendAndWaitForAnswer (MidiOutputPort& output, const UpdateStep& step,
                                 const std::function<bool()>& stopRequested);
    Answer waitForAnswer (std::chrono::steady_clock::time_point deadline,
                          const std::function<bool()>& stopRequested);
    UpdateOutcome end (UpdateOutcome outcome);

    UpdateObserver& observer;
    DeviceFirmData firmData;
    std::unique_ptr<unsigned char[]> sendBuffer;
    SharedUpdateState shared;
    std::atomic<bool> underway { false };
    std::atomic<MidiInputPort*> activeInput { nullptr };

    // The input thread's alone: the message before this one was a System Reset.
    bool afterSystemReset = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateEngine)
};
