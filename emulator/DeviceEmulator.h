// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AnswerScheduler.h"
#include "OutgoingMessage.h"
#include "FaultScript.h"
#include "PacketDecoder.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct PacketRecord
{
    std::uint32_t address;   // as decoded; 0 when the address groups could not be read
    int size;                // the size field; 0 when it could not be read
    PacketVerdict verdict;
};

struct SeenMessage
{
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

/** The device's side of an update: answers requests, checks and stores data packets in a
    flash of its own, and misbehaves as its fault script says. A version-up request starts
    an update afresh: the flash is erased and the next packet must go to flashBase again. */
class DeviceEmulator
{
public:
    static constexpr std::uint32_t flashBase = 0xA0000;
    static constexpr std::size_t flashSize = 0x50000;
    static constexpr std::uint32_t packetSize = 4096;   // the size the updater sends; numbers packets for faults

    explicit DeviceEmulator (FaultScript script = {});

    // Thread-safe (a mutex inside): called from the updater's sending thread while tests read.
    std::vector<OutgoingMessage> receive (const std::uint8_t* message, std::size_t size);

    bool flashEquals (const std::uint8_t* image, std::size_t size) const;
    bool processedReceived() const;
    std::vector<SeenMessage> seen() const;       // every message received, in order, with the time it came
    std::vector<PacketRecord> packets() const;   // every data packet received, with its verdict
    int packetsAccepted() const;                 // of packets(), so every update since construction
    int packetsAcceptedInThisUpdate() const;     // since the last version-up request

    /** How many requests of step arrived and were recognised as such (for DeviceStep::Packet,
        every data packet for this model, whatever its verdict). */
    int requestsReceived (DeviceStep step) const;

    /** Human-readable reason of the last rejected or malformed message; empty if none. */
    std::string lastProblem() const;

private:
    std::vector<OutgoingMessage> receivePacket (const std::uint8_t* message, std::size_t size);
    PacketVerdict place (const DecodedPacket& packet);
    std::vector<OutgoingMessage> ignore (std::string why);
    std::vector<OutgoingMessage> answerRequest (DeviceStep step, const std::uint8_t* message, std::size_t size);
    void startUpdate();

    mutable std::mutex lock;
    const std::uint8_t deviceId;
    const AnswerScheduler answers;
    const PacketDecoder decoder;
    std::vector<std::uint8_t> flash;
    std::uint32_t nextAddress = flashBase;
    bool processed = false;
    int acceptedInThisUpdate = 0;
    std::array<int, 4> requestCounts {};   // indexed by DeviceStep
    std::vector<SeenMessage> messages;
    std::vector<PacketRecord> records;
    std::string problem;
};
