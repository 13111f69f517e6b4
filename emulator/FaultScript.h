// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// How the emulated device misbehaves. Every field left at its default gives a device
// that answers each request at once and correctly.

/** The requests the device answers, in the order an update sends them. */
enum class DeviceStep { Identify, VersionUp, Packet, Processed };

/** How the device answers a request, as a fault script says it: DeviceReplies builds
    its bytes, the AnswerScheduler turns it into OutgoingMessages. */
struct ScriptedAnswer
{
    int code = 0x00;            // result code (version-up, packet, processed)
    int manufacturer = 0x52;    // identity reply byte 5
    int model = 0x4B;           // identity reply byte 6 (low byte of the family code)
    double delayMs = 0.0;       // extra delay after the previous answer of the same step
    int notesBefore = 0;        // note messages sent just before it, as fast as they go: a burst
                                // that may overflow the updater's input
};

/** Replaces the device's normal answer at one step. */
struct StepFault
{
    DeviceStep step = DeviceStep::Identify;
    int packet = -1;                     // for DeviceStep::Packet: packet index 0..79, or -1 for every packet
    std::vector<ScriptedAnswer> answers;   // empty: the answer is dropped; two 0x00 answers: doubled
};

/** Unrelated traffic sent just before every answer, `burst` copies of each kind chosen. */
struct NoiseScript
{
    bool notes = false;          // note on/off: 90 3C 64, 80 3C 00
    bool clock = false;          // F8
    bool activeSensing = false;  // FE
    bool foreignSysEx = false;   // two SysEx of another maker: 11 bytes, and 7 bytes with 0x00 at
                                 // byte 5, shaped like an acknowledgement
    bool shortSysEx = false;     // 6 bytes, a reply cut before its code: the updater must ignore it
    bool echo = false;           // every request sent back as it came, as a MIDI thru or merge box
                                 // would; data packets included, whose byte 5 (the lowest address
                                 // group) is 0x00 and reads like an acknowledgement
    bool otherPort = false;      // an accepted-looking answer on the "other" port (viaOtherPort = true)
    int burst = 1;
};

/** Identity reply bytes 10 to 13. */
using SoftwareRevision = std::array<std::uint8_t, 4>;

/** "EMU0": what every emulator we ship answers, and what an updater built with the
    placeholder image insists on before it sends anything more. */
constexpr SoftwareRevision emulatorSoftwareRevision { 0x45, 0x4D, 0x55, 0x30 };

/** The MIDI device ID a Q5v answers as unless set otherwise; the one the updater addresses. */
constexpr std::uint8_t defaultDeviceId = 0x00;

/** The device ID of a request to all devices, which every device answers. */
constexpr std::uint8_t allCallDeviceId = 0x7F;

struct FaultScript
{
    bool silent = false;              // answers nothing at all
    std::uint8_t deviceId = defaultDeviceId;   // answers identity requests to it or to all
                                               // devices, and names it in its identity reply
    std::vector<StepFault> faults;    // first matching fault wins
    NoiseScript noise;
    double replyDelayMs = 0.0;        // added before every answer
    bool dinPacing = false;           // 320 us per byte: the request's bytes plus each answer's bytes
    double flashWriteMs = 0.0;        // added before the answer to each data packet
    SoftwareRevision softwareRevision = emulatorSoftwareRevision;   // in the identity reply, 7-bit
    bool splitSystemReset = false;    // deliver each 0xFF of a SysEx first, as a message of its own,
                                      // then the SysEx without it, as a real MIDI input does
};
