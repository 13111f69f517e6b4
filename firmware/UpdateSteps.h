// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProcedureState.h"

#include <array>

// The update as data: four steps, each a request that is sent until its answer is
// accepted. With the reply rules (ReplyRules.h) this table is the whole protocol; the
// sending thread walks it and the input thread reads each answer by it.

/** What a step sends. */
enum class StepRequest
{
    Identity,     // exd_id as stored
    VersionUp,    // exd_versionup with the identified model
    CodePacket,   // the next data packet of the image
    Processed     // exd_processed with the identified model
};

/** How a step's answer is read. */
enum class StepAnswer
{
    IdentityReply,     // maker at byte 5, model at byte 6
    ResultCode,        // byte 5: 00 accepts, FF and 0B refuse
    PacketResultCode   // byte 5: 00 accepts, FF refuses; 0B is no answer to a packet
};

/** What an accepted answer does. */
enum class OnAccepted
{
    TakeModelAndMoveOn,   // the identified model becomes deviceId
    MoveOn,
    CountPacket           // sentBytes grows by a packet; the step moves on once the whole image is in
};

struct UpdateStep
{
    Phase phase;                // the phase while this step's answer is awaited
    int stage;                  // N in "Time out error. N-(status)"
    StepRequest request;
    StepAnswer answer;
    OnAccepted onAccepted;
    bool deviceMayBeUpdating;   // from this request on, the device may be in update mode
    // Sent only after as long as a data packet takes on the wire, with nothing armed: a
    // request this short leaves at once, and would be armed in time to take a late second
    // copy of the answer before it (a device or merge that doubles its answers) for its own.
    bool holdsBackForLateCopies;
};

/** The update in order. The phase only moves forward, one step at a time. */
inline constexpr std::array<UpdateStep, 4> updateSteps { {
    { PhaseIdentify,  1, StepRequest::Identity,   StepAnswer::IdentityReply,    OnAccepted::TakeModelAndMoveOn, false, false },
    { PhaseVersionUp, 2, StepRequest::VersionUp,  StepAnswer::ResultCode,       OnAccepted::MoveOn,             true,  false },
    { PhaseTransfer,  3, StepRequest::CodePacket, StepAnswer::PacketResultCode, OnAccepted::CountPacket,        true,  false },
    { PhaseProcessed, 4, StepRequest::Processed,  StepAnswer::ResultCode,       OnAccepted::MoveOn,             true,  true },
} };

/** The step whose answer is awaited in phase; nullptr once the update is done. */
constexpr const UpdateStep* StepAwaitedIn (Phase phase) noexcept
{
    for (const auto& step : updateSteps)
        if (step.phase == phase)
            return &step;

    return nullptr;
}
