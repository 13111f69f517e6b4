// SPDX-License-Identifier: GPL-3.0-or-later
// Whole updates through the real window and panel, on in-memory ports with an emulated
// device, as the component tests run them: how long they take, how much of that is the
// updater's own doing, and what the transfer thread costs while it waits.
#include "UpdateBenchmarks.h"

#include "BoxWatch.h"
#include "CpuClocks.h"
#include "MessageLoop.h"
#include "Statistics.h"

#include "../midi/DinWire.h"
#include "../tests/support/UpdaterFixture.h"

#include "DeviceReplies.h"

namespace
{
using Clock = std::chrono::steady_clock;

const juce::String completedText = "Version update completed!";
const char* const transferThreadName = "SysExThread";
constexpr size_t requestsPerUpdate = 83;   // identity, version-up, 80 packets, processed
constexpr int instantUpdates = 10;
constexpr int slowUpdates = 5;
constexpr double slowFlashWriteMs = 20.0;
constexpr double dinByteMs = 1000.0 / dinWireBytesPerSecond;
constexpr int idleBaselineMs = 1000;

double msBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

struct UpdateTiming
{
    juce::String failure;                 // empty when the update completed and the device holds the image
    double wallMs = 0.0;                  // "Execute" pressed to the box up
    std::vector<SeenMessage> requests;    // as they reached the device
    double threadCpuSeconds = 0.0;        // of the transfer thread, from its start to the box
    double processCpuSeconds = 0.0;       // of the whole program, "Execute" to the box
};

/** The figures are only worth something if the update really went through. */
juce::String checkCompleted (UpdaterFixture& fixture)
{
    const auto& boxes = fixture.boxes.boxes();
    auto& device = fixture.link.device();

    if (boxes.size() != 1)
        return juce::String (boxes.size()) + " boxes instead of one";

    if (boxes.front().message != completedText)
        return "the box said \"" + boxes.front().message + "\"";

    if (! device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize) || ! device.processedReceived())
        return "the device does not hold the image";

    if (device.seen().size() != requestsPerUpdate)
        return juce::String (device.seen().size()) + " requests instead of " + juce::String (requestsPerUpdate);

    return {};
}

/** Presses "Execute" on a fresh window and panel and follows the update to its box. */
UpdateTiming timeUpdate (FaultScript script, int timeoutMs, MessageLoop loop = MessageLoop::program)
{
    std::unique_ptr<UpdaterFixture> fixture;
    std::unique_ptr<BoxWatch> watch;
    UpdateTiming timing;
    std::optional<clockid_t> threadClock;
    bool rightThread = false;
    double processCpuAtPress = 0.0;
    Clock::time_point pressedAt;

    onMessageThread ([&]
    {
        fixture = std::make_unique<UpdaterFixture> (std::move (script));
        // The catcher dismisses nothing until the watch has read the clocks, while the
        // transfer thread is still alive, blocked in the box.
        fixture->boxes.setDismissing (false);

        watch = std::make_unique<BoxWatch> ([&]
        {
            timing.processCpuSeconds = processCpuSeconds() - processCpuAtPress;

            if (threadClock)
                timing.threadCpuSeconds = secondsOn (*threadClock);

            fixture->boxes.setDismissing (true);
        });

        pressedAt = Clock::now();
        processCpuAtPress = processCpuSeconds();
        fixture->controls.execute->triggerClick();
    });

    // The thread names itself once it runs, a moment after it counts as started.
    const auto transferThreadRuns = [&]
    {
        auto& panel = fixture->panel();
        return panel.isThreadRunning() && nameOf (reinterpret_cast<pthread_t> (panel.getThreadId())) == transferThreadName;
    };

    if (runMessageLoopUntil (loop, [&] { return transferThreadRuns() || watch->seen(); }, 2000))
    {
        onMessageThread ([&]
        {
            if (watch->seen())
                return;

            threadClock = cpuClockOf (reinterpret_cast<pthread_t> (fixture->panel().getThreadId()));
            rightThread = true;
        });
    }

    if (! runMessageLoopUntil (loop, [&] { return ! fixture->boxes.boxes().empty(); }, timeoutMs))
        timing.failure = "no box within " + juce::String (timeoutMs / 1000) + " s";

    runMessageLoopUntil (loop, [&] { return ! fixture->panel().isThreadRunning(); }, 2000);

    onMessageThread ([&]
    {
        if (timing.failure.isEmpty())
            timing.failure = checkCompleted (*fixture);

        if (timing.failure.isEmpty() && ! rightThread)
            timing.failure = juce::String ("no running thread named ") + transferThreadName + " on the panel";

        timing.wallMs = msBetween (pressedAt, watch->shownAt());
        timing.requests = fixture->link.device().seen();
        watch.reset();
        fixture.reset();
    });

    return timing;
}

/** The share of a core the program takes with its window open and nothing to do: the
    timers of the box catchers and the message loop. */
double idleProcessCpuShare()
{
    std::unique_ptr<UpdaterFixture> fixture;
    std::unique_ptr<BoxWatch> watch;
    onMessageThread ([&]
    {
        fixture = std::make_unique<UpdaterFixture>();
        watch = std::make_unique<BoxWatch> (nullptr);
    });

    const auto startedAt = Clock::now();
    const double cpuAtStart = processCpuSeconds();
    runMessageLoopUntil (MessageLoop::program, [] { return false; }, idleBaselineMs);
    const double share = (processCpuSeconds() - cpuAtStart) / (msBetween (startedAt, Clock::now()) / 1000.0);

    onMessageThread ([&]
    {
        watch.reset();
        fixture.reset();
    });

    return share;
}

// With an instant device each answer is queued the moment a request arrives, so the time
// from one request to the next is what the updater (and the in-memory ports) add.
std::vector<double> requestGapsMs (const std::vector<SeenMessage>& requests)
{
    std::vector<double> gaps;

    for (size_t i = 1; i < requests.size(); ++i)
        gaps.push_back (msBetween (requests[i - 1].at, requests[i].at));

    return gaps;
}

// The bytes that must cross a DIN line in an update: every request and the answer to it.
size_t wireBytes (const std::vector<SeenMessage>& requests)
{
    size_t bytes = 0;

    for (const auto& request : requests)
        bytes += request.bytes.size();

    const auto identityReply = replyFor (DeviceStep::Identify, {}).size();
    const auto resultReply = replyFor (DeviceStep::Packet, {}).size();
    return bytes + identityReply + (requests.size() - 1) * resultReply;
}

std::string milliseconds (double ms) { return formatted ("%.2f ms", ms); }

struct InstantUpdates
{
    juce::String failure;
    std::vector<double> wallMs, gapsMs;
};

InstantUpdates timeInstantUpdates (MessageLoop loop)
{
    InstantUpdates updates;

    for (int i = 0; i < instantUpdates && updates.failure.isEmpty(); ++i)
    {
        const auto timing = timeUpdate ({}, 60000, loop);
        updates.failure = timing.failure;
        updates.wallMs.push_back (timing.wallMs);

        const auto gaps = requestGapsMs (timing.requests);
        updates.gapsMs.insert (updates.gapsMs.end(), gaps.begin(), gaps.end());
    }

    return updates;
}

std::string gapFigures (const std::vector<double>& gapsMs)
{
    return "median " + milliseconds (median (gapsMs)) + ", 99th percentile " + milliseconds (percentile (gapsMs, 0.99));
}

void addInstantUpdateResults (ResultTable& table)
{
    const std::string wallMeasure = "Complete update, instant device: \"Execute\" to the box (10 updates)";
    const std::string gapMeasure = "Host overhead per exchange: one request to the next at the instant device";
    const std::string testLoopMeasure = "The same 10 updates with the message loop pumped as the component tests pump it";

    const auto updates = timeInstantUpdates (MessageLoop::program);

    if (updates.failure.isNotEmpty())
    {
        table.addFailure (wallMeasure, updates.failure.toStdString());
        return;
    }

    const auto& wallMs = updates.wallMs;
    const double goalMs = 150.0 + 80 * 1.0;
    table.addAgainstGoal (wallMeasure,
                          "median " + milliseconds (median (wallMs)) + ", slowest " + milliseconds (largest (wallMs)),
                          "each ≤ 230 ms (0.15 s + 80 × 1 ms)", largest (wallMs) <= goalMs);
    table.addAgainstGoal (gapMeasure + formatted (" (%d exchanges)", static_cast<int> (updates.gapsMs.size())),
                          gapFigures (updates.gapsMs), "median ≤ 1.2 ms", median (updates.gapsMs) <= 1.2);

    const auto testLoop = timeInstantUpdates (MessageLoop::tests);

    if (testLoop.failure.isNotEmpty())
        table.addFailure (testLoopMeasure, testLoop.failure.toStdString());
    else
        table.addFigure (testLoopMeasure, "update median " + milliseconds (median (testLoop.wallMs))
                                              + "; per exchange " + gapFigures (testLoop.gapsMs));
}

void addWaitingCpuResults (ResultTable& table, const CodecTimings& codec)
{
    const char* const threadMeasure = "SysExThread CPU during an update with 20 ms flash writes (median of 5)";
    const char* const processMeasure = "Whole program CPU above idle during those updates (median of 5)";
    FaultScript slowDevice;
    slowDevice.flashWriteMs = slowFlashWriteMs;

    const double idleShare = idleProcessCpuShare();
    std::vector<double> threadShares, ownShares, processShares, wallSeconds;
    const double checksSeconds = 80 * codec.packetCheckNs * 1e-9;

    for (int i = 0; i < slowUpdates; ++i)
    {
        const auto timing = timeUpdate (slowDevice, 60000);

        if (timing.failure.isNotEmpty())
        {
            table.addFailure (threadMeasure, timing.failure.toStdString());
            return;
        }

        const double seconds = timing.wallMs / 1000.0;
        wallSeconds.push_back (seconds);
        threadShares.push_back (100.0 * timing.threadCpuSeconds / seconds);
        ownShares.push_back (100.0 * (timing.threadCpuSeconds - checksSeconds) / seconds);
        processShares.push_back (100.0 * (timing.processCpuSeconds / seconds - idleShare));
    }

    table.addAgainstGoal (threadMeasure,
                          formatted ("%.2f %% of a core over %.2f s; %.2f %% without the emulated device's 80 packet checks",
                                     median (threadShares), median (wallSeconds), median (ownShares)),
                          "< 3 %", median (threadShares) < 3.0);
    table.addFigure (processMeasure, formatted ("%.2f %% of a core (idle: %.2f %%)", median (processShares),
                                                100.0 * idleShare));
}
}

void addUpdateResults (ResultTable& table, const CodecTimings& codec)
{
    addInstantUpdateResults (table);
    addWaitingCpuResults (table, codec);
}

void addDinPacingResult (ResultTable& table)
{
    const char* const measure = "In memory (not the Linux output): complete update with DIN pacing, wall time / wire floor";
    FaultScript dinDevice;
    dinDevice.dinPacing = true;

    const auto timing = timeUpdate (dinDevice, 300000);

    if (timing.failure.isNotEmpty())
    {
        table.addFailure (measure, timing.failure.toStdString());
        return;
    }

    const auto bytes = wireBytes (timing.requests);
    const double floorMs = dinByteMs * static_cast<double> (bytes);
    const double ratio = timing.wallMs / floorMs;

    table.addAgainstGoal (measure,
                          formatted ("%.4f (%.2f s; floor %.2f s = %d bytes at %.0f bytes/s)", ratio,
                                     timing.wallMs / 1000.0, floorMs / 1000.0, static_cast<int> (bytes), dinWireBytesPerSecond),
                          "≤ 1.002", ratio <= 1.002);
}
