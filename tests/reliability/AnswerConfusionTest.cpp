// SPDX-License-Identifier: GPL-3.0-or-later
// Messages that look like the device's answer and are not: another maker's SysEx, our own
// requests echoed back, a doubled answer, and the refusal code 0xFF split out as System
// Reset by real MIDI. Whatever the mix, the box tells what the device did, and the
// success box never shows without the whole image in the device.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

namespace
{
const juce::String completed = "Version update completed!";

// A wire slow enough that a data packet is still leaving 300 ms after the answer before it,
// and that the end request, held back as long as a packet takes, is too.
constexpr double slowWireBytesPerSecond = 9400.0;

struct ConfusionRow
{
    std::string name;
    FaultScript script;
    juce::String message;
    double wireBytesPerSecond = 0.0;
};

FaultScript script (std::vector<StepFault> faults, bool echo, bool foreign, bool split)
{
    FaultScript s;
    s.faults = std::move (faults);
    s.noise.echo = echo;
    s.noise.foreignSysEx = foreign;
    s.splitSystemReset = split;
    return s;
}

const StepFault packet3Refused { DeviceStep::Packet, 3, { code (0xFF) } };
const StepFault updateModeRefused { DeviceStep::VersionUp, -1, { code (0xFF) } };
const StepFault endRefusedFF { DeviceStep::Processed, -1, { code (0xFF) } };
const StepFault endRefused0B { DeviceStep::Processed, -1, { code (0x0B) } };
const StepFault updateModeAnsweredTwice { DeviceStep::VersionUp, -1, { code (0x00), code (0x00, 300.0) } };
const StepFault lastPacketAnsweredTwice { DeviceStep::Packet, 79, { code (0x00), code (0x00, 300.0) } };
const StepFault endRefused0BAfterASecond { DeviceStep::Processed, -1, { code (0x0B, 1000.0) } };

std::vector<ConfusionRow> rows()
{
    return {
        { "EchoingDevice",                 script ({}, true, false, false), completed },
        { "EchoingDeviceRefusesPacket3",   script ({ packet3Refused }, true, false, false), "Time out error. 3-(1)" },
        { "ForeignZeroBeforeRefusal",      script ({ packet3Refused }, false, true, false), "Time out error. 3-(1)" },
        { "ForeignZeroAndEchoesComplete",  script ({}, true, true, true), completed },
        { "SplitRefusalOfPacket3",         script ({ packet3Refused }, false, false, true), "Time out error. 3-(1)" },
        { "SplitRefusalOfUpdateMode",      script ({ updateModeRefused }, true, false, true), "Time out error. 2-(1)" },
        { "EchoAndSplitRefusalOfTheEnd",   script ({ endRefusedFF }, true, false, true), "Time out error. 4-(1)" },
        { "DoubledAnswerThenEndRefused",   script ({ updateModeAnsweredTwice, endRefused0B }, false, false, false),
          "Time out error. 4-(2)", slowWireBytesPerSecond },
        // The end request is 6 bytes and would leave in moments, armed before the copy came.
        { "DoubledLastAnswerThenEndRefused", script ({ lastPacketAnsweredTwice, endRefused0BAfterASecond }, false, false, false),
          "Time out error. 4-(2)", slowWireBytesPerSecond },
    };
}

void PrintTo (const ConfusionRow& row, std::ostream* out) { *out << row.name; }
std::string rowName (const ::testing::TestParamInfo<ConfusionRow>& info) { return info.param.name; }

class AnswerConfusion : public ::testing::TestWithParam<ConfusionRow> {};
}

TEST_P (AnswerConfusion, TheBoxTellsWhatTheDeviceDid)
{
    const auto& row = GetParam();
    VirtualMidiPortService::Wire wire;
    wire.bytesPerSecond = row.wireBytesPerSecond;

    UpdaterFixture fixture (row.script, wire);
    auto& device = fixture.link.device();

    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (180000)) << "no box: the updater hangs";
    ASSERT_TRUE (pumpUntil ([&] { return ! fixture.panel().isThreadRunning(); }, 2000));

    ASSERT_EQ (fixture.boxes.boxes().size(), 1u);
    const auto& shown = fixture.boxes.boxes().front().message;
    EXPECT_EQ (shown, row.message);

    if (shown == completed)
    {
        EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize))
            << "the success box without the whole image in the device";
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, AnswerConfusion, ::testing::ValuesIn (rows()), rowName);
