// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FaultScript.h"

#include <cstdint>
#include <vector>

// The messages the device itself sends, built from what an answer says.

constexpr std::uint8_t deviceManufacturerId = 0x52;
constexpr std::uint8_t deviceModelId = 0x4B;

/** The request command that a step answers: 0x01 version-up, 0x02 data packet, 0x04 processed. */
std::uint8_t commandOf (DeviceStep step);

/** The whole reply for one answer: an Identity Reply for DeviceStep::Identify (with
    revision as its software revision and deviceId as its device ID), else F0 52 00 4B <command> <code> F7. */
std::vector<std::uint8_t> replyFor (DeviceStep step, const ScriptedAnswer& answer,
                                    const SoftwareRevision& revision = emulatorSoftwareRevision,
                                    std::uint8_t deviceId = defaultDeviceId);

/** A reply cut off just before the byte the updater reads, closed with F7: 6 bytes. */
std::vector<std::uint8_t> truncatedReplyFor (DeviceStep step);
