// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Which request is outstanding. The phase only moves forward, one step at a time. */
enum Phase : int
{
    PhaseIdentify = 0,
    PhaseVersionUp = 1,
    PhaseTransfer = 2,
    PhaseProcessed = 3,
    PhaseDone = 4
};

/** Outcome of the latest reply acted on; the value is shown in the time-out messages. */
enum ReplyStatus : int
{
    ReplyPending = -1,
    ReplyOk = 0,
    ReplyErrorFF = 1,
    ReplyError0B = 2,
    ReplyWrongManufacturer = 99,
    ReplyWrongModel = 100,
    // The identity reply of a real device, to a build that holds the placeholder image:
    // the update stops there. Never shown in a time-out message.
    ReplyNotEmulator = 101
};
