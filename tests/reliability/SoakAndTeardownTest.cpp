// SPDX-License-Identifier: GPL-3.0-or-later
// Long runs: many updates through noise, and the window closed at random moments.
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace
{
int fromEnvironment (const char* name, int fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr && std::atoi (value) > 0 ? std::atoi (value) : fallback;
}

NoiseScript randomNoise (std::mt19937& random)
{
    NoiseScript noise;
    const auto coin = [&random] { return random() % 2 == 0; };

    noise.notes = coin();
    noise.clock = coin();
    noise.activeSensing = coin();
    noise.foreignSysEx = coin();
    noise.shortSysEx = coin();
    noise.echo = coin();
    noise.otherPort = coin();

    // Now and then a burst of a thousand messages before every answer.
    noise.burst = random() % 20 == 0 ? 1000 : 1 + (int) (random() % 20);
    return noise;
}
}

TEST (NoiseSoak, EveryUpdateEndsVerified)
{
    const int updates = fromEnvironment ("Q5V_SOAK_UPDATES", 200);
    std::mt19937 random (20261218);
    int verified = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < updates; ++i)
    {
        FaultScript script;
        script.noise = randomNoise (random);
        UpdaterFixture fixture (script);

        fixture.pressExecute();
        ASSERT_TRUE (fixture.waitForBox (60000)) << "update " << i << " hangs";
        ASSERT_EQ (fixture.boxes.boxes().front().message, "Version update completed!") << "update " << i;
        ASSERT_TRUE (fixture.link.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize)) << "update " << i;
        ++verified;
    }

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::printf ("noise soak: %d of %d updates verified in %.1f s\n", verified, updates, seconds);
    RecordProperty ("updates", verified);
}

TEST (Teardown, ClosingAtRandomMomentsNeverHangsOrSendsAfterwards)
{
    const int closes = fromEnvironment ("Q5V_TEARDOWN_CLOSES", 100);
    std::mt19937 random (1218);
    double slowestMs = 0.0;
    int duringTransfer = 0;

    for (int i = 0; i < closes; ++i)
    {
        FaultScript script;
        script.flashWriteMs = 4.0 + (double) (random() % 4); // an update takes half a second or more
        UpdaterFixture fixture (script);
        auto& device = fixture.link.device();

        fixture.controls.execute->triggerClick();

        // Right after "Execute", during waits, or while the thread wants the lock for the
        // label: sometimes pumping, sometimes holding the message thread as a busy app would.
        const int moment = (int) (random() % 300);
        if (random() % 3 == 0)
        {
            pumpFor (1);
            juce::Thread::sleep (moment % 20);
        }
        else
        {
            pumpFor (moment);
        }

        if (fixture.panel().isThreadRunning())
            ++duringTransfer;

        const auto boxesBeforeClose = fixture.boxes.boxes().size();
        const auto before = juce::Time::getMillisecondCounterHiRes();
        fixture.closeWindow();
        const double closeMs = juce::Time::getMillisecondCounterHiRes() - before;
        slowestMs = std::max (slowestMs, closeMs);

        ASSERT_LT (closeMs, 1500.0) << "close " << i << " waited for the thread to be killed";
        const auto sentAtClose = device.seen().size();
        pumpFor (20);
        ASSERT_EQ (device.seen().size(), sentAtClose) << "close " << i << ": sent after the close";
        ASSERT_EQ (fixture.boxes.boxes().size(), boxesBeforeClose) << "close " << i << ": a box after the close";
        ASSERT_EQ (fixture.ports.openInputCount() + fixture.ports.openOutputCount(), 0);
    }

    std::printf ("teardown: %d closes, %d during a transfer, slowest %.2f ms (limit 2000 ms)\n", closes, duringTransfer, slowestMs);
    EXPECT_GT (duringTransfer, closes * 3 / 4) << "most closes must hit a running transfer";
    RecordProperty ("slowest_close_ms", juce::String (slowestMs, 2).toStdString());
}
