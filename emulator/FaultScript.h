#pragma once

#include <vector>

// How the emulated device misbehaves. Every field left at its default gives a device
// that answers each request at once and correctly.

/** The requests the device answers, in the order an update sends them. */
enum class DeviceStep { Identify, VersionUp, Packet, Processed };

/** One message the device sends back. */
struct DeviceAnswer
{
    int code = 0x00;            // result code (version-up, packet, processed)
    int manufacturer = 0x52;    // identity reply byte 5
    int model = 0x4B;           // identity reply byte 6 (low byte of the family code)
    double delayMs = 0.0;       // extra delay after the previous answer of the same step
};

/** Replaces the device's normal answer at one step. */
struct StepFault
{
    DeviceStep step = DeviceStep::Identify;
    int packet = -1;                     // for DeviceStep::Packet: packet index 0..79, or -1 for every packet
    std::vector<DeviceAnswer> answers;   // empty: the answer is dropped; two 0x00 answers: doubled
};

/** Unrelated traffic sent just before every answer, `burst` copies of each kind chosen. */
struct NoiseScript
{
    bool notes = false;          // note on/off: 90 3C 64, 80 3C 00
    bool clock = false;          // F8
    bool activeSensing = false;  // FE
    bool foreignSysEx = false;   // a SysEx of another maker, 11 bytes
    bool shortSysEx = false;     // 6 bytes, a reply cut before its code: the updater must ignore it
    bool echo = false;           // the request sent back, but only the 6-byte requests (identity,
                                 // version-up, processed): an echoed data packet has 0x00 at byte 5
                                 // and would read as an acknowledgement
    bool otherPort = false;      // an accepted-looking answer on the "other" port (viaOtherPort = true)
    int burst = 1;
};

struct FaultScript
{
    bool silent = false;              // answers nothing at all
    std::vector<StepFault> faults;    // first matching fault wins
    NoiseScript noise;
    double replyDelayMs = 0.0;        // added before every answer
    bool dinPacing = false;           // 320 us per byte: the request's bytes plus each answer's bytes
    double flashWriteMs = 0.0;        // added before the answer to each data packet
};
