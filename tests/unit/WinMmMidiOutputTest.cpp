// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows output's logic against a scripted driver (tests/support/FakeWinMmDriver.h):
// how each send ends, what reaches the wire, and what the driver is left holding once the
// port is closed. The same on Linux (under AddressSanitizer too) and under wine.
#include "../../midi/WinMmMidiOutput.h"
#include "../support/FakeWinMmDriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using SendResult = MidiOutputPort::SendResult;
using Script = FakeWinMmDriver::Script;
using Clock = std::chrono::steady_clock;
constexpr int never = FakeWinMmDriver::never;
constexpr int pieceBytes = 256;
const juce::String portName ("Q5v Port");

// Four buffers (256, 256, 256 and 232 bytes), inside the pacer's burst: nothing waits for
// the wire's pace.
juce::MidiMessage sysExOf (int size)
{
    std::vector<std::uint8_t> body (static_cast<size_t> (size - 2));

    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t> (i % 0x7f);

    return juce::MidiMessage::createSysExMessage (body.data(), static_cast<int> (body.size()));
}

using StopWhen = std::function<bool (const FakeWinMmDriver&)>;

// The driver holds the second buffer of the message.
const StopWhen whileTheDriverHoldsABuffer = [] (const FakeWinMmDriver& d) { return d.longMessagesTaken() == 2 && d.buffersHeld() == 1; };

struct Case
{
    const char* what;
    Script script;
    SendResult result;
    int piecesOnWire;         // whole pieces of the message that reached the wire, in order
    bool endedWithF7;         // and then an F7 of the output's own
    int resets;
    bool keptForGood = false; // the driver never let go: the port stays open, its buffer allocated
    StopWhen stopWhen = nullptr;
    int keepOpenMs = 0;       // how long the port stays open after the send
};

/** Opens the port on the case's driver, sends the message once, closes the port, and checks
    all a case says: the send's result, the wire, the resets, and that the driver was never
    misused and is left holding nothing (unless it would not let go). */
void check (const Case& c)
{
    SCOPED_TRACE (c.what);
    const auto message = sysExOf (1000);
    FakeWinMmDriver driver (c.script);
    std::optional<Clock::time_point> stopRequestedAt;

    {
        auto output = OpenWinMmMidiOutput (portName, driver.makeCalls());
        ASSERT_NE (output, nullptr);
        EXPECT_TRUE (driver.fineTimerHeld()) << "1 ms timer resolution while the port is open";

        SendControl control;
        control.stopRequested = [&]
        {
            if (! c.stopWhen || ! c.stopWhen (driver))
                return false;

            if (! stopRequestedAt)
                stopRequestedAt = Clock::now();

            return true;
        };

        EXPECT_EQ (output->sendMessageBlocking (message, control), c.result);

        if (c.stopWhen)
        {
            ASSERT_TRUE (stopRequestedAt.has_value());
            // Generous, but well inside the driver's 2-s limit that the send used to wait out.
            EXPECT_LT (Clock::now() - *stopRequestedAt, std::chrono::milliseconds (1000)) << "the stop was not seen";
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (c.keepOpenMs));
    }

    const auto* bytes = message.getRawData();
    std::vector<std::uint8_t> expected (bytes, bytes + std::min (c.piecesOnWire * pieceBytes, message.getRawDataSize()));

    if (c.endedWithF7)
        expected.push_back (0xf7);

    EXPECT_EQ (driver.wire(), expected);
    EXPECT_EQ (driver.resets(), c.resets);

    const auto misuses = driver.misuses();
    EXPECT_TRUE (misuses.empty()) << misuses.front();

    EXPECT_FALSE (driver.fineTimerHeld()) << "the timer resolution given back on close";
    EXPECT_EQ (driver.fineTimerHolds(), 1);
    EXPECT_EQ (driver.isOpen(), c.keptForGood) << "the port closed";
    EXPECT_EQ (driver.buffersAlive(), c.keptForGood ? 1 : 0) << "buffers freed";
    EXPECT_EQ (driver.buffersHeld(), c.keptForGood ? 1 : 0);
}
}

TEST (WinMmMidiOutput, AWholeSendIsNeverReset)
{
    const Case cases[] = {
        { "a driver that gives each buffer back at once", Script(), SendResult::Sent, 4, false, 0 },
        { "a driver that keeps a buffer 300 ms, long past its time on the wire", Script().holding (1, 300),
          SendResult::Sent, 4, false, 0 },
        { "a driver that answers MIDIERR_STILLPLAYING to unpreparing a buffer it gave back", Script().stillPlaying (3),
          SendResult::Sent, 4, false, 0 },
        { "a driver busy (MIDIERR_NOTREADY) twice before it takes the first buffer", Script().busy (2),
          SendResult::Sent, 4, false, 0 },
    };

    for (const auto& c : cases)
        check (c);
}

TEST (WinMmMidiOutput, ASendCutShortIsResetAndItsSysExEnded)
{
    const Case cases[] = {
        { "a driver that never gives the second buffer back before a reset", Script().holding (1, never),
          SendResult::Failed, 2, true, 1 },
        { "a driver that gives the second buffer back after the send gave up, the port still open",
          Script().holding (1, 2300), SendResult::Failed, 2, true, 1, false, nullptr, 600 },
        { "a driver that gives the buffer back 100 ms after the reset, MIDIERR_STILLPLAYING until then",
          Script().holding (1, never).resetGivingBackAfter (100), SendResult::Failed, 2, true, 1 },
        { "a device unplugged at the third buffer (MMSYSERR_NODRIVER from then on)", Script().unplugged (2),
          SendResult::Failed, 2, false, 1 },
        { "a driver that keeps the buffer even when reset", Script().holding (1, never).resetGivingBackAfter (never),
          SendResult::Failed, 2, false, 1, true },
    };

    for (const auto& c : cases)
        check (c);
}

TEST (WinMmMidiOutput, AStopEndsTheSendAtOnceWhateverTheDriverDoes)
{
    const Case cases[] = {
        { "stopped while the driver keeps a buffer", Script().holding (1, never), SendResult::Stopped, 2, true, 1,
          false, whileTheDriverHoldsABuffer },
        { "stopped while the driver stays busy: nothing went, nothing to reset", Script().busy (1000000),
          SendResult::Stopped, 0, false, 0, false, [] (const FakeWinMmDriver& d) { return d.busyAnswersGiven() >= 10; } },
        { "stopped before anything went", Script(), SendResult::Stopped, 0, false, 0, false,
          [] (const FakeWinMmDriver&) { return true; } },
    };

    for (const auto& c : cases)
        check (c);
}

TEST (WinMmMidiOutput, FindsTheDeviceByItsNameNotByItsPlaceInTheList)
{
    const std::optional<juce::String> unreadable;
    const struct { const char* what; Script script; juce::String port; int opened; bool open; } cases[] = {
        { "the only device", Script(), portName, 0, true },
        { "behind a device whose caps cannot be read, which the toolkit leaves out of its list",
          Script().withDevices ({ unreadable, juce::String ("Other"), portName }), portName, 2, true },
        { "the second of two of the same name, as the toolkit numbers it",
          Script().withDevices ({ portName, juce::String ("Other"), portName }), portName + "-2", 2, true },
        { "gone since the list was read", Script().withDevices ({ juce::String ("Other") }), portName, -1, false },
        { "there but not to be opened (another program holds it)", Script().opening (WinMmCalls::Result::failed),
          portName, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeWinMmDriver driver (c.script);

        {
            const auto output = OpenWinMmMidiOutput (c.port, driver.makeCalls());
            EXPECT_EQ (output != nullptr, c.open);
            EXPECT_EQ (driver.openedDevice(), c.opened);
            EXPECT_EQ (driver.fineTimerHeld(), c.open);
        }

        EXPECT_FALSE (driver.isOpen());
        EXPECT_EQ (driver.buffersAlive(), 0);
    }
}
