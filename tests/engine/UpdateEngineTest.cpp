// SPDX-License-Identifier: GPL-3.0-or-later
// The update engine alone, with no window and no message loop: the engine runs on the
// test's thread against an emulated device on in-memory ports, as a terminal front end
// runs it. What it reports is checked against what reached the device.
#include "../support/DeviceAnswers.h"

#include "../../emulator/DeviceReplies.h"
#include "../../emulator/VirtualDeviceLink.h"
#include "../../updater/UpdateEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace
{
constexpr int imageSize = 327680;
constexpr int packetSize = 4096;
constexpr int allRequests = 83;   // identity, version-up, 80 packets, processed

/** Everything the engine told its front end. */
class RecordingObserver final : public UpdateObserver
{
public:
    explicit RecordingObserver (const UpdateEngine*& engineToWatch) : engine (engineToWatch) {}

    void packetAccepted (int sentBytes, int total) override
    {
        counts.push_back (sentBytes);
        totals.push_back (total);
        underwayAtEveryPacket = underwayAtEveryPacket && engine->isUpdateUnderway();
    }

    void exchangeEnded (const UpdateExchange& exchange) override
    {
        exchanges.push_back (exchange);
        requests.emplace_back (exchange.request, exchange.request + exchange.requestSize);
    }

    void updateEnded (const UpdateOutcome& outcome) override
    {
        outcomes.push_back (outcome);
        underwayAtTheEnd = engine->isUpdateUnderway();
    }

    const UpdateEngine*& engine;
    std::vector<int> counts, totals;
    std::vector<UpdateExchange> exchanges;
    std::vector<std::vector<unsigned char>> requests;   // the exchanges' requests, copied
    std::vector<UpdateOutcome> outcomes;
    bool underwayAtEveryPacket = true;
    bool underwayAtTheEnd = true;
};

/** Hands the input's messages to the engine, as a front end's input callback does. */
class EngineInput final : public MidiInputPortCallback
{
public:
    explicit EngineInput (UpdateEngine& engineToUse) : engine (engineToUse) {}

    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override
    {
        engine.handleIncomingMidiMessage (source, message);
    }

    void handleMessagesLost (MidiInputPort* source) override { engine.handleMessagesLost (source); }

private:
    UpdateEngine& engine;
};

/** An engine on in-memory ports joined to an emulated device. */
class EngineFixture
{
public:
    explicit EngineFixture (FaultScript script = {}, bool listenToTheDevice = true)
        : link (ports, std::move (script))
    {
        engine.restart();
        input = ports.openInput (link.inputIndex(), engineInput);
        output = ports.openOutput (link.outputIndex());

        if (listenToTheDevice)
            engine.listenTo (input.get());

        input->start();
    }

    ~EngineFixture()
    {
        engine.listenTo (nullptr);
        input->stop();
    }

    UpdateOutcome run (const std::function<bool()>& stopRequested = [] { return false; })
    {
        return engine.run (*output, stopRequested);
    }

    VirtualMidiPortService ports;
    VirtualDeviceLink link;
    const UpdateEngine* watched = nullptr;
    RecordingObserver observer { watched };
    UpdateEngine engine { observer };
    EngineInput engineInput { engine };
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;

private:
    struct Watch
    {
        Watch (const UpdateEngine*& slot, const UpdateEngine& engine) { slot = &engine; }
    } watch { watched, engine };
};

TEST (UpdateEngine, UpdatesTheDeviceAndReportsEveryPacketAndExchange)
{
    EngineFixture fixture;

    const auto outcome = fixture.run();

    EXPECT_EQ (outcome.kind, UpdateOutcome::Kind::Completed);
    EXPECT_EQ (outcome.message(), "Version update completed!");
    EXPECT_TRUE (outcome.title().isEmpty());
    EXPECT_TRUE (fixture.link.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));

    ASSERT_EQ (fixture.observer.counts.size(), 80u);
    for (size_t i = 0; i < fixture.observer.counts.size(); ++i)
    {
        EXPECT_EQ (fixture.observer.counts[i], static_cast<int> (i + 1) * packetSize);
        EXPECT_EQ (fixture.observer.totals[i], imageSize);
    }

    EXPECT_TRUE (fixture.observer.underwayAtEveryPacket);
    ASSERT_EQ (fixture.observer.outcomes.size(), 1u);
    EXPECT_FALSE (fixture.observer.underwayAtTheEnd);
    EXPECT_FALSE (fixture.engine.isUpdateUnderway());

    // One exchange a request, in order, each with the device's own answer.
    const auto& exchanges = fixture.observer.exchanges;
    ASSERT_EQ (exchanges.size(), static_cast<size_t> (allRequests));
    for (size_t i = 0; i < exchanges.size(); ++i)
    {
        const int stage = i == 0 ? 1 : i == 1 ? 2 : i + 1 == exchanges.size() ? 4 : 3;
        const auto& exchange = exchanges[i];
        SCOPED_TRACE (testing::Message() << "exchange " << i);
        EXPECT_EQ (exchange.stage, stage);
        EXPECT_EQ (exchange.status, ReplyOk);
        const auto& request = fixture.observer.requests[i];
        ASSERT_EQ (static_cast<int> (request.size()), stage == 3 ? 4700 : 6);
        EXPECT_EQ (request.front(), 0xF0);
        EXPECT_EQ (request.back(), 0xF7);
        ASSERT_GT (exchange.answerSize, 6);
        EXPECT_EQ (exchange.answer[0], 0xF0);
        EXPECT_EQ (exchange.answer[5], stage == 1 ? 0x52 : 0x00);
        EXPECT_LE (exchange.sentAtMs, exchange.endedAtMs);
    }
}

struct FailureCase
{
    const char* name;
    FaultScript script;
    int stage;
    int status;
    const char* message;
    int packetsAnswered;   // answered 00 by the device before the update failed
    int packetsSent;
};

FaultScript wrongModel()
{
    return answering (DeviceStep::Identify, { identity (0x52, 0x4C) });
}

const FailureCase failureCases[] = {
    { "SilentDevice",        silentDevice(),                                        1, ReplyPending,  "Time out error. 1-(-1)",  0,  0 },
    { "WrongModel",          wrongModel(),                                          1, ReplyWrongModel, "Time out error. 1-(100)", 0,  0 },
    { "UpdateModeRefused",   answering (DeviceStep::VersionUp, { code (0x0B) }),   2, ReplyError0B,  "Time out error. 2-(2)",   0,  0 },
    { "Packet5Refused",      answering (DeviceStep::Packet, { code (0xFF) }, 5),    3, ReplyErrorFF,  "Time out error. 3-(1)",   5,  6 },
    { "EndRefused",          answering (DeviceStep::Processed, { code (0x0B) }),   4, ReplyError0B,  "Time out error. 4-(2)",  80, 80 },
};

class UpdateEngineFailure : public testing::TestWithParam<FailureCase> {};

TEST_P (UpdateEngineFailure, EndsWithTheStepAndStatusAndNeverMoreThanTheDeviceTook)
{
    const auto& c = GetParam();
    EngineFixture fixture (c.script);

    const auto outcome = fixture.run();

    EXPECT_EQ (outcome.kind, UpdateOutcome::Kind::TimedOut);
    EXPECT_EQ (outcome.stage, c.stage);
    EXPECT_EQ (outcome.status, c.status);
    EXPECT_EQ (outcome.title(), "ERROR");
    EXPECT_EQ (outcome.message(), c.message);

    ASSERT_EQ (fixture.observer.outcomes.size(), 1u);
    EXPECT_EQ (fixture.observer.outcomes[0].message(), c.message);
    EXPECT_FALSE (fixture.observer.underwayAtTheEnd);

    // The progress reported is what the device took, no more; the refused packet was the last sent.
    EXPECT_EQ (static_cast<int> (fixture.observer.counts.size()), c.packetsAnswered);
    EXPECT_EQ (static_cast<int> (fixture.link.device().packets().size()), c.packetsSent);
    EXPECT_EQ (fixture.observer.exchanges.back().stage, c.stage);
    EXPECT_EQ (fixture.observer.exchanges.back().status, c.status);
}

INSTANTIATE_TEST_SUITE_P (Cases, UpdateEngineFailure, testing::ValuesIn (failureCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (UpdateEngine, AStopMidTransferSendsNothingMoreAndShowsNothing)
{
    EngineFixture fixture;
    const auto stopAfterTenPackets = [&fixture] { return fixture.observer.counts.size() >= 10; };

    const auto outcome = fixture.run (stopAfterTenPackets);

    EXPECT_EQ (outcome.kind, UpdateOutcome::Kind::Stopped);
    EXPECT_TRUE (outcome.message().isEmpty());
    EXPECT_FALSE (outcome.isFailure());
    ASSERT_EQ (fixture.observer.outcomes.size(), 1u);
    EXPECT_FALSE (fixture.engine.isUpdateUnderway());

    EXPECT_EQ (fixture.link.device().packets().size(), 10u);
    EXPECT_EQ (fixture.link.device().requestsReceived (DeviceStep::Processed), 0);
}

TEST (UpdateEngine, AStopAfterTheDeviceAcceptedTheEndStillReportsTheCompletedUpdate)
{
    EngineFixture fixture;
    const auto stopOnceTheEndIsAnswered = [&fixture] { return fixture.observer.exchanges.size() == allRequests; };

    const auto outcome = fixture.run (stopOnceTheEndIsAnswered);

    EXPECT_EQ (outcome.kind, UpdateOutcome::Kind::Completed);
    EXPECT_TRUE (fixture.link.device().flashEquals (DeviceFirmData::orbekap_bin, imageSize));
}

TEST (UpdateEngine, OnlyTheInputListenedToCanAnswer)
{
    // The device answers on an input the engine was not told to listen to, as a port
    // closed a moment ago whose callback still runs.
    EngineFixture fixture ({}, false);

    const auto outcome = fixture.run();

    EXPECT_EQ (outcome.message(), "Time out error. 1-(-1)");
    EXPECT_EQ (fixture.link.device().requestsReceived (DeviceStep::Identify), 1);
    EXPECT_EQ (fixture.link.device().requestsReceived (DeviceStep::VersionUp), 0);
}

TEST (UpdateEngine, APlaceholderBuildRefusesARealDeviceAfterItsIdentity)
{
    if (! DeviceFirmData::holdsPlaceholder)
        GTEST_SKIP() << "this build holds a real image, which updates any Q5v";

    FaultScript realDevice;
    realDevice.softwareRevision = { 0x31, 0x2E, 0x32, 0x30 };
    EngineFixture fixture (realDevice);

    const auto outcome = fixture.run();

    EXPECT_EQ (outcome.kind, UpdateOutcome::Kind::PlaceholderRefused);
    EXPECT_EQ (outcome.title(), "ERROR");
    EXPECT_TRUE (outcome.message().startsWith ("This updater holds a placeholder image, not firmware."));
    EXPECT_EQ (fixture.link.device().requestsReceived (DeviceStep::VersionUp), 0);
    EXPECT_FALSE (fixture.engine.isUpdateUnderway());
}

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Delivers a message to the engine every interval until told to stop or for at most
    lastingMs, as the input thread would: a device that never stops saying the same. */
class RepeatingDevice final
{
public:
    RepeatingDevice (UpdateEngine& engine, MidiInputPort* source, juce::MidiMessage message,
                     std::chrono::microseconds interval, double lastingMs)
        : thread ([this, &engine, source, message, interval, lastingMs]
                  {
                      const auto start = Clock::now();
                      while (! finished && millisecondsSince (start) < lastingMs)
                      {
                          engine.handleIncomingMidiMessage (source, message);
                          ++sent;
                          std::this_thread::sleep_for (interval);
                      }
                  })
    {
    }

    ~RepeatingDevice()
    {
        finished = true;
        thread.join();
    }

    std::atomic<int> sent { 0 };

private:
    std::atomic<bool> finished { false };
    std::thread thread;
};

juce::MidiMessage anotherModelsIdentityReply()
{
    ScriptedAnswer answer;
    answer.manufacturer = deviceManufacturerId;
    answer.model = 0x4C;
    const auto reply = replyFor (DeviceStep::Identify, answer);
    return juce::MidiMessage (reply.data(), static_cast<int> (reply.size()));
}

struct WaitClockCase
{
    const char* name;
    bool refusesEvery200Microseconds;   // for 20 s, far longer than the wait
    const char* message;
};

const WaitClockCase waitClockCases[] = {
    { "SilentDevice",          false, "Time out error. 1-(-1)" },
    { "RefusalEvery200Micros", true,  "Time out error. 1-(100)" },
};

class UpdateEngineWaitClock : public testing::TestWithParam<WaitClockCase> {};

// However often the device speaks, and however long each sleep of the wait lasts, a wait
// ends 5 s after its request left.
TEST_P (UpdateEngineWaitClock, AWaitEndsFiveSecondsAfterTheRequestWhateverTheDeviceSays)
{
    const auto& c = GetParam();
    EngineFixture fixture (silentDevice());
    std::optional<RepeatingDevice> refusals;

    if (c.refusesEvery200Microseconds)
        refusals.emplace (fixture.engine, fixture.input.get(), anotherModelsIdentityReply(),
                          std::chrono::microseconds (200), 20000.0);

    const auto outcome = fixture.run();
    const auto& exchange = fixture.observer.exchanges.back();
    const double waitedMs = exchange.endedAtMs - exchange.sentAtMs;

    EXPECT_EQ (outcome.message(), c.message);
    EXPECT_GE (waitedMs, 4990.0);
    EXPECT_LT (waitedMs, 8000.0) << "the wait outlasted its 5 s";

    if (refusals)
    {
        EXPECT_GT (refusals->sent.load(), 1000) << "the device did not keep refusing";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, UpdateEngineWaitClock, testing::ValuesIn (waitClockCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** Holds every thread that takes it up while it is held: a program stopped (SIGSTOP, a
    debugger) or starved of the processor, which stops its input thread as well. */
class ProgramHold final
{
public:
    void holdFor (double fromMs, double untilMs)
    {
        holdFromMs = fromMs;
        holdUntilMs = untilMs;
    }

    /** Sleeps out the hold if now falls within it. */
    void passThrough (Clock::time_point start) const
    {
        const double now = millisecondsSince (start);
        if (now >= holdFromMs && now < holdUntilMs)
            std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (holdUntilMs - now));
    }

private:
    double holdFromMs = -1.0, holdUntilMs = -1.0;
};

/** The engine's input, held up by the same hold as the engine's thread. */
class HeldUpInput final : public MidiInputPortCallback
{
public:
    HeldUpInput (UpdateEngine& engineToUse, const ProgramHold& holdToUse, Clock::time_point startToUse)
        : engine (engineToUse), hold (holdToUse), start (startToUse) {}

    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override
    {
        hold.passThrough (start);
        engine.handleIncomingMidiMessage (source, message);
    }

private:
    UpdateEngine& engine;
    const ProgramHold& hold;
    Clock::time_point start;
};

TEST (UpdateEngine, AProgramHeldUpPastTheDeadlineStillReadsTheAnswerThatCameInTime)
{
    // The device answers the identity request after 1 s; the whole program is held from
    // 0.2 s to 7 s, past the wait's deadline, and its input thread is let go a moment after
    // the engine's, as a scheduler may. The answer came in time and is queued: it must
    // count once the program runs again, not be overtaken by the deadline.
    VirtualMidiPortService ports;
    VirtualDeviceLink link (ports, answering (DeviceStep::Identify, { identity (deviceManufacturerId, deviceModelId, 1000.0) }));
    const UpdateEngine* watched = nullptr;
    RecordingObserver observer { watched };
    UpdateEngine engine { observer };
    watched = &engine;

    const auto start = Clock::now();
    ProgramHold hold, inputHold;
    hold.holdFor (200.0, 7000.0);
    inputHold.holdFor (200.0, 7050.0);
    HeldUpInput input (engine, inputHold, start);

    engine.restart();
    auto in = ports.openInput (link.inputIndex(), input);
    auto out = ports.openOutput (link.outputIndex());
    engine.listenTo (in.get());
    in->start();

    const auto stopAfterTheIdentity = [&]
    {
        hold.passThrough (start);
        return observer.exchanges.size() >= 1;
    };
    const auto outcome = engine.run (*out, stopAfterTheIdentity);

    engine.listenTo (nullptr);
    in->stop();

    ASSERT_FALSE (observer.exchanges.empty());
    EXPECT_EQ (observer.exchanges.front().status, ReplyOk) << "the answer that came in time was not read";
    EXPECT_NE (outcome.message(), "Time out error. 1-(-1)");
}
}
