// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ReplyReading.h"

// Which incoming message answers the request outstanding, and what it does to the
// update. A pure function of the procedure's state, the request just sent and the one
// message before this one, so that every rule can be tried without ports or threads.
//
// Beyond the bytes the reply reading looks at, these rules only ever set aside what
// cannot be the device's answer: a message that came before the request had fully left,
// another maker's SysEx while a result code is awaited, and a copy of the request itself
// (a MIDI thru or merge sends our own messages back). One rule adds an answer: real MIDI
// carries 0xFF only as System Reset, so the device's refusal F0 52 00 4B cc FF F7 arrives
// as a System Reset and then F0 52 00 4B cc F7, which reads as the code 0xFF.

/** What the rules know besides the message itself. */
struct AwaitedAnswer
{
    Phase phase = PhaseIdentify;
    int sentBytes = 0;
    int deviceId = 0;

    /** The request's last byte is on its way: only from then on can the device answer it. */
    bool armed = false;

    /** The whole request just sent, F0 to F7; read only while armed. */
    const unsigned char* request = nullptr;
    int requestSize = 0;

    /** The message just before this one, while armed, was a System Reset. */
    bool afterSystemReset = false;

    /** The build holds the placeholder image: only the emulator may be updated. */
    bool onlyTheEmulator = false;
};

/** What one message does. */
struct ReplyStep
{
    AnswerVerdict verdict = AnswerVerdict::Ignored;
    int status = ReplyPending;   // the replyStatus to publish, unless ignored
    Phase phase = PhaseIdentify; // the state after the message
    int sentBytes = 0;
    int deviceId = 0;
    bool afterSystemReset = false;   // for the next message
    // Ignored, yet the device's answer with a code the updater does not act on: changes
    // nothing, but lets a failure say that an answer came.
    std::optional<int> unactedCode {};
};

/** The software revision of the emulated device, identity reply bytes 10 to 13: "EMU0". */
constexpr unsigned char emulatorRevision[4] = { 0x45, 0x4D, 0x55, 0x30 };
constexpr int identityRevisionByte = 10;

/** Reads one incoming message of size bytes (a SysEx from F0 to F7, or a short message). */
ReplyStep StepOnMessage (const AwaitedAnswer& awaited, const unsigned char* message, int size,
                         const DeviceFirmData& firmData) noexcept;
