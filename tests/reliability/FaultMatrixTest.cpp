// SPDX-License-Identifier: GPL-3.0-or-later
// Every outcome of an update, through the real window, panel and "Execute" button: every
// fault the emulated device knows at every step, and the outcomes that belong to no one
// step. Each case checks the box the user sees, what reached the device, the final label
// and bar, the controls, and never the success box without the whole image.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

namespace
{
const juce::String completed = "Version update completed!";

// A build of the placeholder image must not go past the identity reply of a real device.
const juce::String placeholderRefusal =
    "This updater holds a placeholder image, not firmware. It updates only the Q5v emulator; "
    "build it with the released image (see README).";

// Twice the 5-s wait, which runs on the clock on every platform: well after it has ended.
constexpr double lateAnswerMs = 10000.0;

struct Step
{
    const char* name;
    DeviceStep step;
    int packet;     // for packets
    int stage;      // 1 to 4, as the time-out messages number them
    int requests;   // requests the device has seen once this step's request has arrived

    /** Packets the device has accepted before this step's request. */
    int packetsBefore() const { return step == DeviceStep::Processed ? 80 : step == DeviceStep::Packet ? packet : 0; }
};

const Step steps[] = {
    { "Identify",  DeviceStep::Identify,  -1, 1, 1 },
    { "VersionUp", DeviceStep::VersionUp, -1, 2, 2 },
    { "Packet0",   DeviceStep::Packet,     0, 3, 3 },
    { "Packet39",  DeviceStep::Packet,    39, 3, 42 },
    { "Packet79",  DeviceStep::Packet,    79, 3, 82 },
    { "Processed", DeviceStep::Processed, -1, 4, 83 },
};

const Step& identifyStep  = steps[0];
const Step& processedStep = steps[5];
constexpr int allRequests = 83; // identity, version-up, 80 packets, processed

enum class Fault { Dropped, WrongMaker, WrongModel, CodeFF, Code0B, Code01, Doubled, Delayed, LateBeyondTheWait, Noise };

struct Case
{
    std::string name;
    Step step;              // where the update ends when it fails: its request is the last one sent
    FaultScript script;
    juce::String expected;  // the box's text
    bool answerComesLate = false;
};
FaultScript scriptFor (const Step& step, Fault faultKind)
{
    FaultScript script;
    StepFault fault { step.step, step.packet, {} };

    switch (faultKind)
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
juce::String timeOut (const Step& step, int status)
{
    return juce::String::formatted ("Time out error. %d-(%d)", step.stage, status);
}

juce::String expectedMessage (const Step& step, Fault fault)
{
    const auto timeOut = [&step] (int status) { return ::timeOut (step, status); };
    const bool packet = step.step == DeviceStep::Packet;

    switch (fault)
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

/** The outcomes that are no one fault at one step. */
std::vector<Case> wholeUpdateCases()
{
    FaultScript realDevice;
    realDevice.softwareRevision = { 0x31, 0x2E, 0x32, 0x30 };

    const Step packet7 { "Packet7", DeviceStep::Packet, 7, 3, 10 };

    return {
        { "CompleteRun", processedStep, {}, completed },
        { "SilentDevice", identifyStep, silentDevice(), timeOut (identifyStep, -1) },
        { "RejectedThenAcceptedIdentity", processedStep,
          answering (DeviceStep::Identify, { identity (0x41, 0x4B), identity (0x52, 0x4B, 200.0) }), completed },
        { "PacketFFThenAccepted", packet7, answering (DeviceStep::Packet, { code (0xFF), code (0x00, 200.0) }, 7), completed },
        { "EveryPacketAnswerDoubled", processedStep, answering (DeviceStep::Packet, { code (0x00), code (0x00) }), completed },
        { "AnythingAfterTheLastAnswerIsIgnored", processedStep,
          answering (DeviceStep::Processed, { code (0x00), code (0xFF, 5.0), code (0x0B, 10.0) }), completed },
        { "RealDevice", identifyStep, realDevice, DeviceFirmData::holdsPlaceholder ? placeholderRefusal : completed },
    };
}

std::vector<Case> allCases()
{
    const std::pair<Fault, const char*> faults[] = {
        { Fault::Dropped, "Dropped" },     { Fault::WrongMaker, "WrongMaker" }, { Fault::WrongModel, "WrongModel" },
        { Fault::CodeFF, "CodeFF" },       { Fault::Code0B, "Code0B" },         { Fault::Code01, "Code01" },
        { Fault::Doubled, "Doubled" },     { Fault::Delayed, "Delayed" },       { Fault::LateBeyondTheWait, "LateBeyondTheWait" },
        { Fault::Noise, "Noise" },
    };

    auto cases = wholeUpdateCases();

    for (const auto& step : steps)
        for (const auto& [fault, name] : faults)
            if (applies (step, fault))
                cases.push_back ({ std::string (step.name) + "_" + name, step, scriptFor (step, fault),
                                   expectedMessage (step, fault), fault == Fault::LateBeyondTheWait });

    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<Case> {};

void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }
std::string caseName (const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
}

TEST_P (FaultMatrix, OutcomeWithinItsBound)
{
    const auto& c = GetParam();

    UpdaterFixture fixture (c.script);
    auto& device = fixture.link.device();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (90000)) << "no box: the updater hangs";
    const auto boxAt = std::chrono::steady_clock::now();
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    ASSERT_TRUE (pumpUntil ([&] { return ! fixture.panel().isThreadRunning(); }, 2000));

    // Requests only: noise the device sent is not in its own inbox.
    const auto requestsAtBox = device.seen().size();
    // Long enough for a late answer to arrive: it must not start anything.
    pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - started > (c.answerComesLate ? lateAnswerMs + 500 : 0); },
               static_cast<int> (lateAnswerMs) + 10000);
    pumpFor (100);
    EXPECT_EQ (device.seen().size(), requestsAtBox) << "sent after the box";

    ASSERT_EQ (fixture.boxes.boxes().size(), 1u);
    const auto& box = fixture.boxes.boxes().front();
    EXPECT_EQ (box.buttons, juce::StringArray ("OK"));

    // A wait is 5 s on the clock, longer only when this program itself was held up for a
    // while (it then gives queued answers time to arrive); on a machine loaded enough it can
    // outlast even the late answer, which then counts. Which box is right follows from when
    // the box came.
    const auto seen = device.seen();
    const auto waitedMs = seen.size() >= (size_t) c.step.requests
                              ? std::chrono::duration<double, std::milli> (boxAt - seen[(size_t) c.step.requests - 1].at).count()
                              : 0.0;

    if (c.answerComesLate && waitedMs >= lateAnswerMs)
    {
        EXPECT_EQ (box.message, completed) << "the answer came within the wait";
    }
    else
    {
        EXPECT_EQ (box.message, c.expected);
    }

    const int packetsShown = box.message == completed ? 80 : c.step.packetsBefore();
    EXPECT_EQ (fixture.controls.status->getText(), juce::String (packetsShown * 4096) + "/327680");
    EXPECT_DOUBLE_EQ (fixture.controls.progress(), packetsShown / 80.0);

    if (box.message == completed)
    {
        EXPECT_EQ (box.title, juce::String());
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize))
            << "the success box without the whole image in the device";
        EXPECT_TRUE (device.processedReceived());
        EXPECT_EQ ((int) requestsAtBox, allRequests) << "each request once";
        EXPECT_LT (seconds, 90.0);
    }
    else
    {
        EXPECT_EQ (box.title, "ERROR");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_FALSE (device.processedReceived() && device.packetsAccepted() < 80);
        EXPECT_EQ ((int) requestsAtBox, c.step.requests) << "the failed request is the last one sent";

        if (box.message.startsWith ("Time out error."))
        {
            // The bound is on the failed wait itself, from its request reaching the device to
            // the box: the packets before it take their own time, and far longer under a sanitizer.
            // The wait runs from the request's last piece handed to the port, a little
            // before the device has read the whole request.
            EXPECT_GE (waitedMs, 4900.0);
            EXPECT_LT (waitedMs, 30000.0) << "a wait ends, and its box comes, soon after its 5 s";
        }
    }

    // Whatever the outcome, a second update needs a new start of the program.
    EXPECT_FALSE (fixture.controls.execute->isEnabled());
    EXPECT_FALSE (fixture.controls.inputBox->isEnabled());
    EXPECT_FALSE (fixture.controls.outputBox->isEnabled());
    EXPECT_TRUE (fixture.controls.exit->isEnabled());
}

INSTANTIATE_TEST_SUITE_P (EveryStep, FaultMatrix, ::testing::ValuesIn (allCases()), caseName);
