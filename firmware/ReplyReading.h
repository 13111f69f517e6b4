// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceFirmData.h"
#include "ProcedureState.h"
#include "UpdateSteps.h"

#include <optional>

// How a device reply is read. Byte positions count the leading F0 as byte 0. Nothing
// but these bytes is looked at: not the length beyond the minimum, not bytes 1 to 4.

constexpr int replyManufacturerByte = 5;
constexpr int replyModelByte = 6;
constexpr int replyResultCodeByte = 5;
constexpr unsigned char manufacturerId = 0x52;

constexpr unsigned char resultSuccess = 0x00;
constexpr unsigned char resultFailureFF = 0xFF;
constexpr unsigned char resultFailure0B = 0x0B;

/** Shortest SysEx that holds what the step's answer reads. */
int MinimumReplyLength (const UpdateStep& step) noexcept;

/** The same for the step awaited in phase; 0 where nothing is read. */
int MinimumReplyLength (Phase phase) noexcept;

/** What one message does to the request awaited. */
enum class AnswerVerdict
{
    Ignored,   // nothing changes
    Rejected,  // a refusal: the status is stored, the wait goes on
    Accepted,  // the answer awaited: the state moves on, the wait ends
    Halted     // a device this build must not update: the wait ends, nothing more is sent
};

/** What one SysEx reply means in the given phase: never Halted, which only the reply
    rules decide. */
struct ReplyReading
{
    AnswerVerdict verdict = AnswerVerdict::Ignored;
    int status = ReplyPending;  // the replyStatus to store, unless ignored
    int deviceId = 0;           // the identified model, for an accepted identity reply
    std::optional<int> unactedCode {};   // ignored, yet a result code: one the updater does not act on
};

/** Reads a whole SysEx message (F0 ... F7) of size bytes as the answer to step's request. */
ReplyReading ReadReply (const UpdateStep& step, const unsigned char* message, int size,
                        const DeviceFirmData& firmData) noexcept;

/** The same for the request outstanding in phase; ignored once the update is done. */
ReplyReading ReadReply (Phase phase, const unsigned char* message, int size, const DeviceFirmData& firmData) noexcept;
