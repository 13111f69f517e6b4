// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows output's logic, on WinMmCalls alone: it builds on any system, and the tests
// run it against a scripted driver.
#include "WinMmMidiOutput.h"

#include "DinWire.h"
#include "PacedPieces.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Result = WinMmCalls::Result;
using SendResult = MidiOutputPort::SendResult;
using StopRequested = std::function<bool()>;

// A piece takes 82 ms on the wire; a driver that has not given its buffer back after this
// is stuck, and the send fails rather than waiting for ever.
constexpr auto bufferTimeLimit = std::chrono::milliseconds (2000);
// How long each step of closing waits for the driver. After a reset a driver gives its
// buffers back at once, and the closing F7 takes a third of a millisecond on the wire.
constexpr auto closeTimeLimit = std::chrono::milliseconds (500);
// The longest wait for the driver's signal between two looks at the buffer's flag and at
// the stop request: how late a stop may be seen.
constexpr int driverPollMs = 5;
constexpr std::uint8_t sysExStart = 0xf0, sysExEnd = 0xf7;

bool stopped (const StopRequested& stopRequested)
{
    return stopRequested && stopRequested();
}

/** A call offered again while the driver says it is busy, until it takes it, the
    deadline passes or a stop is requested. Waited out here, not left to the piece loop: the
    driver is given a time limit, and a long message's buffer stays prepared meanwhile. */
template <typename Call>
Result offerWhileBusy (Call&& call, Clock::time_point deadline, const StopRequested& stopRequested)
{
    auto result = call();

    while (result == Result::notReady && Clock::now() < deadline && ! stopped (stopRequested))
    {
        std::this_thread::sleep_for (PacedPieces::busyRetryDelay);
        result = call();
    }

    return result;
}

/** Buffers that a driver never gave back, of ports that could not be closed: the driver
    may still write them, so they live as long as the program, reachable from here. */
void keepForGood (std::unique_ptr<WinMmCalls::Buffer> buffer)
{
    static std::mutex lock;
    static auto* const kept = new std::vector<std::unique_ptr<WinMmCalls::Buffer>>(); // never deleted, on purpose

    const std::lock_guard<std::mutex> guard (lock);
    kept->push_back (std::move (buffer));
}

/** The output's one buffer, and whether the driver has it. While the driver has it, it is
    neither refilled nor freed. */
class DriverBuffer final
{
public:
    enum class Wait { back, stopped, timedOut };

    explicit DriverBuffer (WinMmCalls& callsToUse)
        : calls (callsToUse), buffer (calls.makeBuffer (dinWirePieceBytes))
    {
    }

    ~DriverBuffer()
    {
        if (withDriver)
            keepForGood (std::move (buffer));
    }

    bool isWithDriver() const noexcept { return withDriver; }

    /** The port has been closed: the driver holds nothing of it any more. */
    void portClosed() noexcept { withDriver = false; }

    /** Hands count bytes (at most a piece) to the driver in the buffer, which must be free. */
    Result handOver (const std::uint8_t* bytes, int count, Clock::time_point deadline, const StopRequested& stopRequested)
    {
        buffer->fill (bytes, count);
        const auto prepared = calls.prepare (*buffer);

        if (prepared != Result::ok)
            return prepared;

        const auto given = offerWhileBusy ([this] { return calls.longMessage (*buffer); }, deadline, stopRequested);

        if (given == Result::ok)
            withDriver = true;
        else
            calls.unprepare (*buffer); // never queued: the driver does not hold it

        return given;
    }

    /** Waits until the driver has given the buffer back, then unprepares it. A stop request
        or the deadline ends the wait with the buffer still the driver's. */
    Wait takeBack (Clock::time_point deadline, const StopRequested& stopRequested)
    {
        while (withDriver)
        {
            // A driver may flag the buffer done a moment before it lets go of it.
            if (buffer->isDone() && calls.unprepare (*buffer) != Result::stillPlaying)
                withDriver = false;
            else if (stopped (stopRequested))
                return Wait::stopped;
            else if (Clock::now() >= deadline)
                return Wait::timedOut;
            else
                calls.waitForDriver (driverPollMs);
        }

        return Wait::back;
    }

private:
    WinMmCalls& calls;
    std::unique_ptr<WinMmCalls::Buffer> buffer;
    bool withDriver = false;
};

SendResult sendResultOf (DriverBuffer::Wait wait)
{
    switch (wait)
    {
        case DriverBuffer::Wait::back:     return SendResult::Sent;
        case DriverBuffer::Wait::stopped:  return SendResult::Stopped;
        case DriverBuffer::Wait::timedOut: return SendResult::Failed;
    }

    return SendResult::Failed;
}

class WinMmMidiOutput final : public MidiOutputPort
{
public:
    explicit WinMmMidiOutput (std::unique_ptr<WinMmCalls> openCalls)
        : calls (std::move (openCalls)), buffer (*calls), pacer (dinWireBytesPerSecond, dinWireBurstBytes)
    {
        // The update polls for answers every 1 ms; at the system's default resolution, as a
        // minimised window may get, a 5000-poll wait would last over a minute.
        calls->holdFineTimer();
    }

    ~WinMmMidiOutput() override
    {
        if (cutShort)
            endCutMessage();

        if (WinMmCalls::closedForGood (calls->close()))
            buffer.portClosed();

        calls->releaseFineTimer();
    }

    // Called on the sending thread; blocks while the pacing holds bytes back or the driver
    // has a buffer, and returns within a few milliseconds of a stop request, whatever the
    // driver does.
    SendResult sendMessageBlocking (const juce::MidiMessage& message, const SendControl& control) override
    {
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();
        const bool isLong = message.isSysEx() || size > 3;

        messageBegun = false;

        const auto result = PacedPieces::send (data, size, isLong ? dinWirePieceBytes : size, pacer, control,
                                               [this, isLong, &control] (const std::uint8_t* bytes, int count)
                                               {
                                                   return isLong ? writeLong (bytes, count, control.stopRequested)
                                                                 : writeShort (bytes, count, control.stopRequested);
                                               });

        // A message that went out in part leaves the device inside it; one that went out
        // whole has ended any earlier one, since its first byte is a status byte.
        if (messageBegun)
        {
            cutShort = result != SendResult::Sent;
            sysExCut = cutShort && data[0] == sysExStart;
        }

        return result;
    }

private:
    SendResult writeShort (const std::uint8_t* bytes, int count, const StopRequested& stopRequested)
    {
        std::uint32_t packed = 0;

        for (int i = 0; i < count; ++i)
            packed |= static_cast<std::uint32_t> (bytes[i]) << (8 * i);

        const auto result = offerWhileBusy ([this, packed] { return calls->shortMessage (packed); },
                                            Clock::now() + bufferTimeLimit, stopRequested);
        messageBegun = messageBegun || result == Result::ok;
        return refusalOf (result, stopRequested);
    }

    // One piece in the buffer, waited for until the driver gives it back.
    SendResult writeLong (const std::uint8_t* bytes, int count, const StopRequested& stopRequested)
    {
        const auto deadline = Clock::now() + bufferTimeLimit;

        // After a send that was cut short, the driver may still have the buffer.
        if (const auto earlier = buffer.takeBack (deadline, stopRequested); earlier != DriverBuffer::Wait::back)
            return sendResultOf (earlier);

        const auto given = buffer.handOver (bytes, count, deadline, stopRequested);

        if (given != Result::ok)
            return refusalOf (given, stopRequested);

        messageBegun = true;
        return sendResultOf (buffer.takeBack (deadline, stopRequested));
    }

    static SendResult refusalOf (Result result, const StopRequested& stopRequested)
    {
        if (result == Result::ok)
            return SendResult::Sent;

        return result == Result::notReady && stopped (stopRequested) ? SendResult::Stopped : SendResult::Failed;
    }

    // The reset makes the driver give back at once what it still holds, but it sends no
    // F7: that is left to us, so that the device is not left inside the SysEx. Even when the
    // buffer taken back held the message's own F7, since the reset may have cut it off
    // before it went; an F7 outside a SysEx is ignored.
    void endCutMessage()
    {
        resetAndTakeBack();

        if (! sysExCut || buffer.isWithDriver())
            return;

        const auto deadline = Clock::now() + closeTimeLimit;

        if (buffer.handOver (&sysExEnd, 1, deadline, nullptr) == Result::ok
            && buffer.takeBack (deadline, nullptr) != DriverBuffer::Wait::back)
            resetAndTakeBack(); // a driver that holds even the F7 until it is reset
    }

    void resetAndTakeBack()
    {
        calls->reset();
        buffer.takeBack (Clock::now() + closeTimeLimit, nullptr);
    }

    std::unique_ptr<WinMmCalls> calls;
    DriverBuffer buffer;   // after calls: freed before the port's calls go
    TransmitPacer pacer;
    bool messageBegun = false;  // the driver took a piece of the message being sent
    bool cutShort = false;      // the last message begun did not go out whole
    bool sysExCut = false;      // ... and it is a SysEx, which the device needs an F7 to end
};

/** The device ID of the port JUCE lists as portName. JUCE lists the devices whose caps it
    can read, in the system's order, and numbers a repeated name as "name-2"; a device whose
    caps cannot be read is left out, so a place in its list is not a device ID. */
std::optional<int> findDeviceId (WinMmCalls& calls, const juce::String& portName)
{
    juce::StringArray names;
    std::vector<int> deviceIds;

    for (int id = 0, count = calls.deviceCount(); id < count; ++id)
    {
        if (const auto name = calls.deviceName (id))
        {
            names.add (*name);
            deviceIds.push_back (id);
        }
    }

    names.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    const int index = names.indexOf (portName);

    if (index < 0)
        return std::nullopt;

    return deviceIds[static_cast<size_t> (index)];
}
}

std::unique_ptr<MidiOutputPort> OpenWinMmMidiOutput (const juce::String& portName, std::unique_ptr<WinMmCalls> calls)
{
    const auto deviceId = findDeviceId (*calls, portName);

    if (! deviceId || calls->open (*deviceId) != Result::ok)
        return nullptr;

    return std::make_unique<WinMmMidiOutput> (std::move (calls));
}
