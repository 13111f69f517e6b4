// SPDX-License-Identifier: GPL-3.0-or-later
// How the update procedure runs, through the real window, panel and "Execute" button with
// an emulated device on in-memory ports: its exact traffic, closing the window during it,
// and a write the port refuses. Every outcome's box is in reliability/FaultMatrixTest.cpp.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// An output that sends at once but says a data packet takes ten minutes to leave: the
// update reaches its end in moments, and the end request is then held back that long.
class OutputSlowOnPaper final : public MidiOutputPort
{
public:
    explicit OutputSlowOnPaper (std::unique_ptr<MidiOutputPort> innerToUse) : inner (std::move (innerToUse)) {}

    SendResult sendMessageBlocking (const juce::MidiMessage& message, const SendControl& control) override
    {
        return inner->sendMessageBlocking (message, control);
    }

    double secondsToSend (int) const override { return 600.0; }

private:
    std::unique_ptr<MidiOutputPort> inner;
};

class PortsSlowOnPaper final : public MidiPortService
{
public:
    explicit PortsSlowOnPaper (MidiPortService& innerToUse) : inner (innerToUse) {}

    juce::StringArray readInputNames() override  { return inner.readInputNames(); }
    juce::StringArray readOutputNames() override { return inner.readOutputNames(); }

    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override
    {
        return inner.openInput (index, callback);
    }

    std::unique_ptr<MidiOutputPort> openOutput (int index) override
    {
        auto output = inner.openOutput (index);
        return output != nullptr ? std::make_unique<OutputSlowOnPaper> (std::move (output)) : nullptr;
    }

private:
    MidiPortService& inner;
};
}

TEST (UpdateProcedure, CompleteRunSendsEveryRequestOnceInOrder)
{
    // The device takes its time over packet 1, so the label can be read after the first answer.
    UpdaterFixture fixture (answering (DeviceStep::Packet, { code (0x00, 3000.0) }, 1));
    auto& device = fixture.link.device();

    fixture.pressExecute();
    ASSERT_TRUE (pumpUntil ([&] { return device.packets().size() >= 2; }, 10000));
    pumpUntil ([&] { return fixture.controls.status->getText() != "0/327680"; }, 2500);
    EXPECT_EQ (device.packets().size(), 2u) << "packet 1 is still outstanding";
    EXPECT_EQ (fixture.controls.status->getText(), "4096/327680");
    EXPECT_DOUBLE_EQ (fixture.controls.progress(), 0.0125);

    ASSERT_TRUE (fixture.waitForBox (30000));
    pumpFor (50);

    const auto seen = device.seen();
    ASSERT_EQ (seen.size(), 83u);
    EXPECT_EQ (seen.front().bytes, (Bytes { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));
    EXPECT_EQ (seen[1].bytes, (Bytes { 0xF0, 0x52, 0x00, 0x4B, 0x01, 0xF7 }));
    EXPECT_EQ (seen.back().bytes, (Bytes { 0xF0, 0x52, 0x00, 0x4B, 0x04, 0xF7 }));

    const auto packets = device.packets();
    ASSERT_EQ (packets.size(), 80u);

    for (size_t j = 0; j < packets.size(); ++j)
    {
        EXPECT_EQ (packets[j].address, 0xA0000u + 0x1000u * (std::uint32_t) j) << "packet " << j;
        EXPECT_EQ (packets[j].size, 4096);
        EXPECT_EQ (packets[j].verdict, PacketVerdict::Accepted);
        EXPECT_EQ (seen[j + 2].bytes.size(), 4700u);
    }

    EXPECT_EQ (fixture.controls.status->getText(), "327680/327680");
    EXPECT_DOUBLE_EQ (fixture.controls.progress(), 1.0);
}

// Closing the window at a random moment of a transfer.
TEST (UpdateProcedure, ClosingDuringAWaitEndsTheThreadQuietly)
{
    const struct { const char* what; FaultScript script; size_t closeAfterSeen; } cases[] = {
        { "identifying, device silent", silentDevice(), 1 },
        { "transferring, device slow", [] { FaultScript s; s.flashWriteMs = 30.0; return s; }(), 12 },
    };

    for (const auto& c : cases)
    {
        UpdaterFixture fixture (c.script);
        auto& device = fixture.link.device();

        fixture.pressExecute();
        ASSERT_TRUE (pumpUntil ([&] { return device.seen().size() >= c.closeAfterSeen; }, 10000)) << c.what;
        pumpFor (10);

        const auto sentBeforeClose = device.seen().size();
        const auto before = juce::Time::getMillisecondCounterHiRes();
        fixture.closeWindow();
        const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;

        EXPECT_LT (closeMs, 1000.0) << c.what << ": the wait ends within about 1 ms of the exit flag";
        pumpFor (200);
        EXPECT_LE (device.seen().size(), sentBeforeClose + 1) << c.what << ": at most the request already on its way";
        const auto afterClose = device.seen().size();
        pumpFor (100);
        EXPECT_EQ (device.seen().size(), afterClose) << c.what;
        EXPECT_TRUE (fixture.boxes.boxes().empty()) << c.what;
        EXPECT_EQ (fixture.ports.openInputCount(), 0);
        EXPECT_EQ (fixture.ports.openOutputCount(), 0);
    }
}

TEST (UpdateProcedure, TheEndRequestIsHeldBackAndAStopEndsTheHold)
{
    UpdaterFixture fixture ({}, {}, [] (MidiPortService& ports) { return std::make_unique<PortsSlowOnPaper> (ports); });
    auto& device = fixture.link.device();

    fixture.pressExecute();
    ASSERT_TRUE (pumpUntil ([&] { return device.packets().size() == 80; }, 30000));
    pumpFor (300);
    ASSERT_EQ (device.seen().size(), 82u) << "the end request left without being held back";

    const auto before = juce::Time::getMillisecondCounterHiRes();
    fixture.closeWindow();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;

    EXPECT_LT (closeMs, 1000.0) << "the hold ended on the stop request, not by the 2000 ms limit";
    pumpFor (100);
    EXPECT_EQ (device.seen().size(), 82u) << "the end request went out after the close";
    EXPECT_TRUE (fixture.boxes.boxes().empty());
}

TEST (UpdateProcedure, ClosingWhileTheThreadWaitsForTheLabelLockGivesUp)
{
    UpdaterFixture fixture;
    auto& device = fixture.link.device();

    fixture.pressExecute();
    ASSERT_TRUE (pumpUntil ([&] { return device.packets().size() >= 3; }, 10000));

    // Stop pumping: once packet 3 is answered the thread needs the message thread to
    // grant the lock for the label, and cannot get it.
    const auto packetsBefore = device.packets().size();
    juce::Thread::sleep (200);
    const auto stuckAt = device.packets().size();
    EXPECT_LE (stuckAt, packetsBefore + 1) << "the thread went on without the lock";

    const auto before = juce::Time::getMillisecondCounterHiRes();
    fixture.closeWindow();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;

    EXPECT_LT (closeMs, 1000.0) << "the lock attempt gave up instead of being killed after 2000 ms";
    pumpFor (200);
    EXPECT_EQ (device.packets().size(), stuckAt) << "nothing sent after the close";
    EXPECT_TRUE (fixture.boxes.boxes().empty());
}

TEST (UpdateProcedure, AWriteTheServiceRefusesEndsItsStageAtOnce)
{
    VirtualMidiPortService::Wire refusing;
    refusing.refusesWrites = true;
    UpdaterFixture fixture ({}, refusing);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (20000));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    ASSERT_EQ (fixture.boxes.boxes().size(), 1u);
    EXPECT_EQ (fixture.boxes.boxes().front().message, "Time out error. 1-(-1)");
    EXPECT_TRUE (fixture.link.device().seen().empty());
    // The failure is known at once; nothing is gained by waiting out the 5 s.
    EXPECT_LT (elapsedMs, 4500.0);
}

TEST (UpdateProcedure, ClosingMidPacketSendsNoMoreOfIt)
{
    // A packet takes over two seconds on this wire, so the close comes while it leaves.
    VirtualMidiPortService::Wire slow;
    slow.bytesPerSecond = 2000.0;
    UpdaterFixture fixture ({}, slow);
    auto& device = fixture.link.device();

    fixture.pressExecute();
    ASSERT_TRUE (pumpUntil ([&] { return device.seen().size() >= 2; }, 10000)) << "the version-up request";
    pumpFor (300);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    fixture.closeWindow();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;

    EXPECT_LT (closeMs, 1000.0) << "the send stopped on request, not by the 2000 ms limit";
    pumpFor (3000);
    EXPECT_EQ (device.seen().size(), 2u) << "the rest of the packet went out after the close";
    EXPECT_TRUE (device.packets().empty());
    EXPECT_TRUE (fixture.boxes.boxes().empty());
}
