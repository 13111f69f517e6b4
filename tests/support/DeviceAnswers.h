// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../../emulator/FaultScript.h"

#include <utility>
#include <vector>

/** The device answering a request with a result code, after delayMs. */
inline ScriptedAnswer code (int value, double delayMs = 0.0)
{
    ScriptedAnswer answer;
    answer.code = value;
    answer.delayMs = delayMs;
    return answer;
}

/** The device answering the identity request as maker and model, after delayMs. */
inline ScriptedAnswer identity (int manufacturer, int model, double delayMs = 0.0)
{
    ScriptedAnswer answer;
    answer.manufacturer = manufacturer;
    answer.model = model;
    answer.delayMs = delayMs;
    return answer;
}

/** A device that answers step (or packet packet of it) with answers instead of its own. */
inline FaultScript answering (DeviceStep step, std::vector<ScriptedAnswer> answers, int packet = -1)
{
    FaultScript script;
    script.faults.push_back ({ step, packet, std::move (answers) });
    return script;
}

/** A device that answers nothing at all. */
inline FaultScript silentDevice()
{
    FaultScript script;
    script.silent = true;
    return script;
}
