// SPDX-License-Identifier: GPL-3.0-or-later
// Every fault the emulated device knows, at every step of an update: the box the user
// sees, what reached the device, and never the success box without the whole image.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

namespace
{
const juce::String completed = "Version update completed!";

// Well after the 5000 polls of a wait, even on a loaded machine or under a sanitizer, where
// each poll oversleeps.
constexpr double lateAnswerMs = 20000.0;

struct Step
{
    const char* name;
    DeviceStep step;
    int packet;     // for packets
    int stage;      // 1 to 4, as the time-out messages number them
    int requests;   // requests the device has seen once this step's request has arrived
};

const Step steps[] = {
    { "Identify",  DeviceStep::Identify,  -1, 1, 1 },
    { "VersionUp", DeviceStep::VersionUp, -1, 2, 2 },
    { "Packet0",   DeviceStep::Packet,     0, 3, 3 },
    { "Packet39",  DeviceStep::Packet,    39, 3, 42 },
    { "Packet79",  DeviceStep::Packet,    79, 3, 82 },
    { "Processed", DeviceStep::Processed, -1, 4, 83 },
};

enum class Fault { Dropped, WrongMaker, WrongModel, CodeFF, Code0B, Code01, Doubled, Delayed, LateBeyondTheWait, Noise };

struct Case
{
    std::string name;
    Step step;
    Fault fault;
};

FaultScript scriptFor (const Case& c)
{
    FaultScript script;
    StepFault fault { c.step.step, c.step.packet, {} };

    switch (c.fault)
    {
        case Fault::Dropped:           break;
        case Fault::WrongMaker:        fault.answers = { identity (0x41, 0x4B) }; break;
        case Fault::WrongModel:        fault.answers = { identity (0x52, 0x4C) }; break;
        case Fault::CodeFF:            fault.answers = { code (0xFF) }; break;
        case Fault::Code0B:            fault.answers = { code (0x0B) }; break;
        case Fault::Code01:            fault.answers = { code (0x01) }; break;
        case Fault::Doubled:           fault.answers = { code (0x00), code (0x00) }; break;
        case Fault::Delayed:           fault.answers = { code (0x00, 300.0) }; break;
        case Fault::LateBeyondTheWait: fault.answers = { code (0x00, lateAnswerMs) }; break;
        case Fault::Noise:
            fault.answers = { code (0x00) };
            script.noise.notes = script.noise.clock = script.noise.activeSensing = true;
            script.noise.foreignSysEx = script.noise.shortSysEx = script.noise.echo = script.noise.otherPort = true;
            script.noise.burst = 50;
            break;
    }

    script.faults.push_back (fault);
    return script;
}

/** The box the user must see: completion, or the time-out of the step with its status. */
juce::String expectedMessage (const Case& c)
{
    const auto timeOut = [&c] (int status) { return juce::String::formatted ("Time out error. %d-(%d)", c.step.stage, status); };
    const bool packet = c.step.step == DeviceStep::Packet;

    switch (c.fault)
    {
        case Fault::Dropped:           return timeOut (-1);
        case Fault::WrongMaker:        return timeOut (99);
        case Fault::WrongModel:        return timeOut (100);
        case Fault::CodeFF:            return timeOut (1);
        case Fault::Code0B:            return timeOut (packet ? -1 : 2);
        case Fault::Code01:            return timeOut (-1);
        case Fault::LateBeyondTheWait: return timeOut (-1);
        case Fault::Doubled:
        case Fault::Delayed:
        case Fault::Noise:             return completed;
    }

    return {};
}

bool applies (const Step& step, Fault fault)
{
    const bool identify = step.step == DeviceStep::Identify;

    // Identity replies carry a maker and a model, the other answers a result code.
    if (fault == Fault::WrongMaker || fault == Fault::WrongModel)
        return identify;

    if (fault == Fault::CodeFF || fault == Fault::Code0B || fault == Fault::Code01)
        return ! identify;

    return true;
}

std::vector<Case> matrix()
{
    const std::pair<Fault, const char*> faults[] = {
        { Fault::Dropped, "Dropped" },     { Fault::WrongMaker, "WrongMaker" }, { Fault::WrongModel, "WrongModel" },
        { Fault::CodeFF, "CodeFF" },       { Fault::Code0B, "Code0B" },         { Fault::Code01, "Code01" },
        { Fault::Doubled, "Doubled" },     { Fault::Delayed, "Delayed" },       { Fault::LateBeyondTheWait, "LateBeyondTheWait" },
        { Fault::Noise, "Noise" },
    };

    std::vector<Case> cases;

    for (const auto& step : steps)
        for (const auto& [fault, name] : faults)
            if (applies (step, fault))
                cases.push_back ({ std::string (step.name) + "_" + name, step, fault });

    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<Case> {};

void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }
std::string caseName (const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
}

TEST_P (FaultMatrix, OutcomeWithinItsBound)
{
    const auto& c = GetParam();
    const auto expected = expectedMessage (c);

    UpdaterFixture fixture (scriptFor (c));
    auto& device = fixture.link.device();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (90000)) << "no box: the updater hangs";
    const auto boxAt = std::chrono::steady_clock::now();
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    ASSERT_TRUE (pumpUntil ([&] { return ! fixture.panel().isThreadRunning(); }, 2000));

    const auto requestsAtBox = device.seen().size();
    // Long enough for a late answer to arrive: it must not start anything.
    pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - started > (c.fault == Fault::LateBeyondTheWait ? lateAnswerMs + 500 : 0); }, 30000);
    pumpFor (100);
    EXPECT_EQ (device.seen().size(), requestsAtBox) << "sent after the box";

    ASSERT_EQ (fixture.boxes.boxes().size(), 1u);
    const auto shown = fixture.boxes.boxes().front().message;

    // A wait is at least 5000 polls of 1 ms; on a loaded machine it can outlast even the late
    // answer, which then counts. Which box is right follows from when the box came.
    const auto seen = device.seen();
    const auto waitedMs = seen.size() >= (size_t) c.step.requests
                              ? std::chrono::duration<double, std::milli> (boxAt - seen[(size_t) c.step.requests - 1].at).count()
                              : 0.0;

    if (c.fault == Fault::LateBeyondTheWait && waitedMs >= lateAnswerMs)
    {
        EXPECT_EQ (shown, completed) << "the answer came within the wait";
    }
    else
    {
        EXPECT_EQ (shown, expected);
    }

    if (fixture.boxes.boxes().front().message == completed)
    {
        EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize))
            << "the success box without the whole image in the device";
        EXPECT_LT (seconds, 90.0);
    }
    else
    {
        EXPECT_EQ ((int) requestsAtBox, c.step.requests) << "the failed request is the last one sent";
        // The bound is on the failed wait itself, from its request reaching the device to the
        // box: the packets before it take their own time, and far longer under a sanitizer.
        EXPECT_GE (waitedMs, 5000.0);
        EXPECT_LT (waitedMs, 30000.0) << "a wait ends, and its box comes, soon after its 5000 polls";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryStep, FaultMatrix, ::testing::ValuesIn (matrix()), caseName);
