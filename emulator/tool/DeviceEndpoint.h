// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceEmulator.h"

#include "../../midi/TimedDelivery.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

/** The device's end of a MIDI connection, whatever carries its bytes: hands each whole
    message to the DeviceEmulator, prints the requests and packets as they arrive, and
    sends the emulator's answers at their due times. A transport derives from it. */
class DeviceEndpoint
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using ByteSink = std::function<void (const Bytes&)>;

    explicit DeviceEndpoint (FaultScript script);
    virtual ~DeviceEndpoint() = default;

    /** Opens the transport at where (a port name, a device file); false if it cannot. */
    virtual bool open (const std::string& where) = 0;
    virtual void close() = 0;

    bool finished() const noexcept     { return processedAnswered.load(); }
    bool sawBadPacket() const noexcept { return badPacket.load(); }
    bool answersSent() const           { return answers == nullptr || answers->idle(); }
    const DeviceEmulator& device() const noexcept { return emulator; }

protected:
    /** From now on the answers go to sink, from a thread of their own. */
    void startSending (ByteSink sink);
    void stopSending() { answers.reset(); }

    /** Called on the transport's receiving thread, once per complete message. */
    void receive (const std::uint8_t* data, std::size_t size);

private:
    struct RequestCounts { int identify, versionUp, processed; };

    RequestCounts requestCounts() const;
    void reportRequests (const RequestCounts& before);
    void reportPackets (std::size_t packetsBefore);

    const std::string revision;
    DeviceEmulator emulator;
    std::unique_ptr<TimedDelivery<Bytes>> answers;
    std::atomic<bool> processedAnswered { false }, badPacket { false };
};
