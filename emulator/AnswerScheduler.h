// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutgoingMessage.h"
#include "FaultScript.h"
#include "NoiseSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** Turns the device's normal answer to a request into what it actually sends, and when:
    the script's fault for the step, its noise and its delays applied. */
class AnswerScheduler
{
public:
    explicit AnswerScheduler (FaultScript script);

    /** packetIndex matters only for DeviceStep::Packet. */
    std::vector<OutgoingMessage> schedule (DeviceStep step, int packetIndex, const ScriptedAnswer& normal,
                                        const std::uint8_t* request, std::size_t requestSize) const;

private:
    std::vector<ScriptedAnswer> answersFor (DeviceStep step, int packetIndex, const ScriptedAnswer& normal) const;

    FaultScript script;
    NoiseSource noise;
};
