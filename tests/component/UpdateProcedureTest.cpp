// SPDX-License-Identifier: GPL-3.0-or-later
// Every outcome of an update, reached through the real window, panel and "Execute"
// button, with an emulated device on in-memory ports.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const juce::String completed = "Version update completed!";

struct OutcomeRow
{
    std::string name;
    FaultScript script;
    juce::String message;         // the box's text
    int requestsSeen = -1;        // messages the device received in all, if checked
    const char* finalLabel = nullptr;
    double finalProgress = -1.0;
};

FaultScript answering (DeviceStep step, std::vector<ScriptedAnswer> answers, int packet = -1)
{
    FaultScript script;
    script.faults.push_back ({ step, packet, std::move (answers) });
    return script;
}

FaultScript noisy()
{
    FaultScript script;
    script.noise.notes = true;
    script.noise.clock = true;
    script.noise.activeSensing = true;
    script.noise.foreignSysEx = true;
    script.noise.shortSysEx = true;
    script.noise.echo = true;
    script.noise.otherPort = true;
    script.noise.burst = 3;
    return script;
}

FaultScript realDevice()
{
    FaultScript script;
    script.softwareRevision = { 0x31, 0x2E, 0x32, 0x30 };
    return script;
}

// A build of the placeholder image must not go past the identity reply of a real device.
const juce::String placeholderRefusal =
    "This updater holds a placeholder image, not firmware. It updates only the Q5v emulator; "
    "build it with the released image (see README).";

FaultScript silentDevice()
{
    FaultScript script;
    script.silent = true;
    return script;
}

std::vector<OutcomeRow> outcomeRows()
{
    const int all = 83; // identity, version-up, 80 packets, processed

    return {
        { "CompleteRun", {}, completed, all, "327680/327680", 1.0 },
        { "SilentDevice", silentDevice(), "Time out error. 1-(-1)", 1, "0/327680", 0.0 },
        { "AnotherModel", answering (DeviceStep::Identify, { identity (0x52, 0x4C) }), "Time out error. 1-(100)", 1 },
        { "AnotherMaker", answering (DeviceStep::Identify, { identity (0x41, 0x4B) }), "Time out error. 1-(99)", 1 },
        { "RejectedThenAcceptedIdentity",
          answering (DeviceStep::Identify, { identity (0x41, 0x4B), identity (0x52, 0x4B, 200.0) }), completed, all },
        { "VersionUpFF", answering (DeviceStep::VersionUp, { code (0xFF) }), "Time out error. 2-(1)", 2 },
        { "VersionUp0B", answering (DeviceStep::VersionUp, { code (0x0B) }), "Time out error. 2-(2)", 2 },
        { "VersionUp01", answering (DeviceStep::VersionUp, { code (0x01) }), "Time out error. 2-(-1)", 2 },
        { "Packet0BIsIgnored", answering (DeviceStep::Packet, { code (0x0B) }, 0), "Time out error. 3-(-1)", 3, "0/327680", 0.0 },
        { "PacketFF", answering (DeviceStep::Packet, { code (0xFF) }, 40), "Time out error. 3-(1)", 43, "163840/327680", 0.5 },
        { "PacketFFThenAccepted", answering (DeviceStep::Packet, { code (0xFF), code (0x00, 200.0) }, 7), completed, all },
        { "PacketAnswerDropped", answering (DeviceStep::Packet, {}, 10), "Time out error. 3-(-1)", 13, "40960/327680" },
        { "PacketAnswerDoubled", answering (DeviceStep::Packet, { code (0x00), code (0x00) }), completed, all },
        { "VersionUpAnswerDoubled", answering (DeviceStep::VersionUp, { code (0x00), code (0x00) }), completed, all },
        { "ProcessedFF", answering (DeviceStep::Processed, { code (0xFF) }), "Time out error. 4-(1)", all, "327680/327680", 1.0 },
        { "Processed0B", answering (DeviceStep::Processed, { code (0x0B) }), "Time out error. 4-(2)", all },
        { "AnythingAfterTheLastAnswerIsIgnored", answering (DeviceStep::Processed, { code (0x00), code (0xFF, 5.0), code (0x0B, 10.0) }),
          completed, all, "327680/327680", 1.0 },
        { "NoiseInEveryWait", noisy(), completed, all, "327680/327680", 1.0 },
        DeviceFirmData::holdsPlaceholder
            ? OutcomeRow { "RealDevice", realDevice(), placeholderRefusal, 1, "0/327680", 0.0 }
            : OutcomeRow { "RealDevice", realDevice(), completed, all, "327680/327680", 1.0 },
    };
}

// Named rows, so that a failure names its row rather than dumping its bytes.
void PrintTo (const OutcomeRow& row, std::ostream* out) { *out << row.name; }

class UpdateOutcome : public ::testing::TestWithParam<OutcomeRow> {};

bool isTimeOut (const OutcomeRow& row) { return row.message.startsWith ("Time out error."); }
bool isFailure (const OutcomeRow& row) { return row.message != completed; }
}

TEST_P (UpdateOutcome, BoxTrafficAndControls)
{
    const auto& row = GetParam();
    UpdaterFixture fixture (row.script);
    auto& device = fixture.link.device();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (60000)) << "no box within a minute";
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    ASSERT_TRUE (pumpUntil ([&] { return ! fixture.panel().isThreadRunning(); }, 2000));
    pumpFor (100); // anything sent after the box would reach the device by now

    ASSERT_EQ (fixture.boxes.boxes().size(), 1u);
    const auto& box = fixture.boxes.boxes().front();
    EXPECT_EQ (box.message, row.message);
    EXPECT_EQ (box.buttons, juce::StringArray ("OK"));

    if (isFailure (row))
    {
        EXPECT_EQ (box.title, "ERROR");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_FALSE (device.processedReceived() && device.packetsAccepted() < 80);

        if (isTimeOut (row))
        {
            EXPECT_GE (elapsedMs, 5000.0) << "a wait lasts at least 5000 polls of 1 ms";
        }
    }
    else
    {
        EXPECT_EQ (box.title, juce::String());
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
        EXPECT_TRUE (device.processedReceived());
    }

    if (row.requestsSeen >= 0)
    {
        // Requests only: noise the device sent is not in its own inbox.
        EXPECT_EQ ((int) device.seen().size(), row.requestsSeen) << "nothing may be sent after a time-out";
    }

    if (row.finalLabel != nullptr)
    {
        EXPECT_EQ (fixture.controls.status->getText(), row.finalLabel);
    }

    if (row.finalProgress >= 0.0)
    {
        EXPECT_DOUBLE_EQ (fixture.controls.progress(), row.finalProgress);
    }

    // Whatever the outcome, a second update needs a new start of the program.
    EXPECT_FALSE (fixture.controls.execute->isEnabled());
    EXPECT_FALSE (fixture.controls.inputBox->isEnabled());
    EXPECT_FALSE (fixture.controls.outputBox->isEnabled());
    EXPECT_TRUE (fixture.controls.exit->isEnabled());
}

namespace
{
std::string rowName (const ::testing::TestParamInfo<OutcomeRow>& row) { return row.param.name; }
}

INSTANTIATE_TEST_SUITE_P (Rows, UpdateOutcome, ::testing::ValuesIn (outcomeRows()), rowName);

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
    // The failure is known at once; nothing is gained by waiting out the 5000 polls.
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
