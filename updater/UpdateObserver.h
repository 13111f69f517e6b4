// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UpdateOutcome.h"

#include <optional>

/** One request and what answered it, for a trace of the update. */
struct UpdateExchange
{
    static constexpr int shownBytes = 12;

    int stage = 0;
    const unsigned char* request = nullptr;   // the whole request, F0 to F7; valid during the call only
    int requestSize = 0;
    double sentAtMs = 0.0;       // when its last piece left: the wait began
    double endedAtMs = 0.0;      // when the wait ended
    int status = ReplyPending;   // the status the wait ended on

    // The last message that answered it (accepted or refused), its first bytes only;
    // answerSize is 0 if nothing did.
    unsigned char answer[shownBytes] {};
    int answerSize = 0;

    // The code of the last answer that was read but not acted on, if one came.
    std::optional<int> unactedCode {};
};

/** What an update tells its front end. Every call comes on the thread that runs the update,
    never on the MIDI input's; the engine holds no lock while it calls. */
class UpdateObserver
{
public:
    virtual ~UpdateObserver() = default;

    /** A data packet was accepted: sentBytes of imageSize are on the device. */
    virtual void packetAccepted (int sentBytes, int imageSize) = 0;

    /** A request's wait ended, however it ended. */
    virtual void exchangeEnded (const UpdateExchange&) {}

    /** The update ended. The device is no longer in update mode on our account by now. */
    virtual void updateEnded (const UpdateOutcome& outcome) = 0;
};
