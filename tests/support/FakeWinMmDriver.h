// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../../midi/WinMmCalls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/** A WinMM output driver played by a script, behind WinMmCalls, for the Windows output's
    tests on any system. Like a driver, it keeps each buffer it is given for a while and
    gives it back from a thread of its own (MHDR_DONE, then the signal). It records what
    reached the wire, and notes every misuse a real driver could punish: a buffer freed,
    refilled or prepared again while it holds it. The test owns the driver, which outlives
    the output; the calls the output owns (makeCalls) speak to it. */
class FakeWinMmDriver
{
public:
    using Result = WinMmCalls::Result;
    using Clock = std::chrono::steady_clock;

    static constexpr int never = -1;

    /** What the driver does; every knob at its default is a driver that does its job. */
    struct Script
    {
        std::vector<std::optional<juce::String>> devices { juce::String ("Q5v Port") }; // by device ID; nothing: caps unreadable
        Result openResult = Result::ok;
        std::map<int, int> holdMs;          // by long message, in the order given: ms it is kept (never: until a reset)
        int unpluggedAt = -1;               // this long message and every call after it fail with MMSYSERR_NODRIVER
        int stillPlayingAfterDone = 0;      // unprepare of a buffer given back says MIDIERR_STILLPLAYING this often first
        int resetGivesBackAfterMs = 0;      // how late a reset gives held buffers back (never: not at all)
        int busyAnswers = 0;                // MIDIERR_NOTREADY this often before the first long message is taken

        Script& withDevices (std::vector<std::optional<juce::String>> d) { devices = std::move (d); return *this; }
        Script& opening (Result r) { openResult = r; return *this; }
        Script& holding (int message, int ms) { holdMs[message] = ms; return *this; }
        Script& unplugged (int atMessage) { unpluggedAt = atMessage; return *this; }
        Script& stillPlaying (int times) { stillPlayingAfterDone = times; return *this; }
        Script& resetGivingBackAfter (int ms) { resetGivesBackAfterMs = ms; return *this; }
        Script& busy (int times) { busyAnswers = times; return *this; }
    };

    explicit FakeWinMmDriver (Script scriptToUse) : script (std::move (scriptToUse)), thread ([this] { run(); }) {}

    ~FakeWinMmDriver()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    std::unique_ptr<WinMmCalls> makeCalls() { return std::make_unique<Calls> (*this); }

    // What the test reads once the output is gone (or, under the lock, at any time).
    std::vector<std::uint8_t> wire() const     { return locked ([this] { return wireBytes; }); }
    std::vector<std::string> misuses() const   { return locked ([this] { return misuseList; }); }
    int openedDevice() const                   { return locked ([this] { return openedId; }); }
    bool isOpen() const                        { return locked ([this] { return open; }); }
    int resets() const                         { return locked ([this] { return resetCount; }); }
    int buffersAlive() const                   { return locked ([this] { return liveBuffers; }); }
    int buffersHeld() const                    { return locked ([this] { return static_cast<int> (held.size()); }); }
    int longMessagesTaken() const              { return locked ([this] { return given; }); }
    int busyAnswersGiven() const               { return locked ([this] { return busyGiven; }); }
    bool fineTimerHeld() const                 { return locked ([this] { return timerHeld; }); }
    int fineTimerHolds() const                 { return locked ([this] { return timerHolds; }); }

private:
    class FakeBuffer final : public WinMmCalls::Buffer
    {
    public:
        explicit FakeBuffer (FakeWinMmDriver& driverToUse) : driver (driverToUse) { driver.bufferMade(); }
        ~FakeBuffer() override { driver.bufferFreed (*this); }

        void fill (const std::uint8_t* data, int count) override { driver.fill (*this, data, count); }
        bool isDone() const override { return done.load(); }

        FakeWinMmDriver& driver;
        std::vector<std::uint8_t> bytes;
        std::atomic<bool> done { false };
        bool prepared = false;
        int stillPlayingLeft = 0;
    };

    class Calls final : public WinMmCalls
    {
    public:
        explicit Calls (FakeWinMmDriver& driverToUse) : driver (driverToUse) {}

        int deviceCount() override { return static_cast<int> (driver.script.devices.size()); }
        std::optional<juce::String> deviceName (int id) override { return driver.script.devices.at (static_cast<size_t> (id)); }
        Result open (int id) override { return driver.openDevice (id); }
        Result close() override { return driver.closeDevice(); }
        Result reset() override { return driver.reset(); }
        Result shortMessage (std::uint32_t) override { return driver.locked ([this] { return driver.unplugged ? Result::noDriver : Result::ok; }); }
        std::unique_ptr<WinMmCalls::Buffer> makeBuffer (int) override { return std::make_unique<FakeBuffer> (driver); }
        Result prepare (WinMmCalls::Buffer& b) override { return driver.prepare (static_cast<FakeBuffer&> (b)); }
        Result longMessage (WinMmCalls::Buffer& b) override { return driver.longMessage (static_cast<FakeBuffer&> (b)); }
        Result unprepare (WinMmCalls::Buffer& b) override { return driver.unprepare (static_cast<FakeBuffer&> (b)); }
        void waitForDriver (int ms) override { driver.waitForSignal (ms); }
        void holdFineTimer() override { driver.setFineTimer (true); }
        void releaseFineTimer() override { driver.setFineTimer (false); }

    private:
        FakeWinMmDriver& driver;
    };

    struct Held
    {
        FakeBuffer* buffer;
        std::optional<Clock::time_point> due; // nothing: kept until a reset says otherwise
    };

    template <typename Read>
    auto locked (Read read) const -> decltype (read())
    {
        const std::lock_guard<std::mutex> guard (lock);
        return read();
    }

    bool holds (const FakeBuffer& buffer) const
    {
        for (const auto& h : held)
            if (h.buffer == &buffer)
                return true;

        return false;
    }

    void misuse (const std::string& what) { misuseList.push_back (what); }

    void bufferMade()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++liveBuffers;
    }

    void bufferFreed (FakeBuffer& buffer)
    {
        const std::lock_guard<std::mutex> guard (lock);
        --liveBuffers;

        if (holds (buffer))
        {
            misuse ("a buffer freed while the driver held it");
            held.erase (std::remove_if (held.begin(), held.end(), [&] (const Held& h) { return h.buffer == &buffer; }), held.end());
        }
    }

    void fill (FakeBuffer& buffer, const std::uint8_t* data, int count)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (holds (buffer) || buffer.prepared)
            misuse ("a buffer refilled while prepared or held");

        buffer.bytes.assign (data, data + count);
        buffer.done = false;
    }

    Result openDevice (int id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        openedId = id;
        open = script.openResult == Result::ok;
        return script.openResult;
    }

    Result closeDevice()
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! held.empty())
            return Result::stillPlaying;

        open = false;
        return unplugged ? Result::noDriver : Result::ok;
    }

    Result reset()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++resetCount;

        if (unplugged)
            return Result::noDriver;

        if (script.resetGivesBackAfterMs != never)
            for (auto& h : held)
                h.due = Clock::now() + std::chrono::milliseconds (script.resetGivesBackAfterMs);

        changed.notify_all();
        return Result::ok;
    }

    Result prepare (FakeBuffer& buffer)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (unplugged)
            return Result::noDriver;

        if (holds (buffer))
            misuse ("a buffer prepared while the driver held it");

        buffer.prepared = true;
        return Result::ok;
    }

    Result longMessage (FakeBuffer& buffer)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (given == script.unpluggedAt)
            unplugged = true;

        if (unplugged)
            return Result::noDriver;

        if (! buffer.prepared || holds (buffer))
        {
            misuse ("a long message of a buffer not prepared, or already held");
            return Result::failed;
        }

        if (script.busyAnswers > 0)
        {
            --script.busyAnswers;
            ++busyGiven;
            return Result::notReady;
        }

        const auto hold = script.holdMs.count (given) != 0 ? script.holdMs.at (given) : 0;
        ++given;
        wireBytes.insert (wireBytes.end(), buffer.bytes.begin(), buffer.bytes.end());
        buffer.stillPlayingLeft = script.stillPlayingAfterDone;

        Held h { &buffer, std::nullopt };

        if (hold != never)
            h.due = Clock::now() + std::chrono::milliseconds (hold);

        held.push_back (h);
        changed.notify_all();
        return Result::ok;
    }

    Result unprepare (FakeBuffer& buffer)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (holds (buffer))
            return Result::stillPlaying;

        if (buffer.done && buffer.stillPlayingLeft > 0)
        {
            --buffer.stillPlayingLeft;
            return Result::stillPlaying;
        }

        buffer.prepared = false;
        return unplugged ? Result::noDriver : Result::ok;
    }

    void waitForSignal (int ms)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::milliseconds (ms), [this] { return signalled; });
        signalled = false;
    }

    void setFineTimer (bool hold)
    {
        const std::lock_guard<std::mutex> guard (lock);
        timerHeld = hold;
        timerHolds += hold ? 1 : 0;
    }

    // The driver's own thread: gives each held buffer back when it is due.
    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        while (! quit)
        {
            std::optional<Clock::time_point> next;

            for (auto it = held.begin(); it != held.end();)
            {
                if (it->due && *it->due <= Clock::now())
                {
                    it->buffer->done = true;
                    it = held.erase (it);
                    signalled = true;
                    changed.notify_all();
                    continue;
                }

                if (it->due && (! next || *it->due < *next))
                    next = it->due;

                ++it;
            }

            if (next)
                changed.wait_until (guard, *next);
            else
                changed.wait (guard);
        }
    }

    Script script;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<Held> held;
    std::vector<std::uint8_t> wireBytes;
    std::vector<std::string> misuseList;
    int openedId = -1, resetCount = 0, liveBuffers = 0, given = 0, busyGiven = 0, timerHolds = 0;
    bool open = false, unplugged = false, signalled = false, timerHeld = false, quit = false;
    std::thread thread; // last: it starts once everything above is made
};
