// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../../emulator/FaultScript.h"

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
