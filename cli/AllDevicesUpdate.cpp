// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllDevicesUpdate.h"

#include "ExitStatus.h"
#include "OutcomeAdvice.h"

namespace
{
RunEnding endingOf (const UpdateOutcome& outcome)
{
    RunEnding ending;
    ending.exitStatus = ExitStatusFor (outcome);

    // The guard's own lines speak of the run; this says what each device was left with.
    if (outcome.kind == UpdateOutcome::Kind::Stopped)
        ending.problem = StopLineFor (outcome);
    else
        ending.box = RunEnding::boxOf (outcome);

    return ending;
}

RunEnding cannotOpen()
{
    RunEnding ending;
    ending.exitStatus = exitCannotOpen;
    ending.box = RunEnding::cannotOpenBox();
    return ending;
}

/** The port two found pairs share, as lines name it; empty if none. */
juce::String sharedPort (const FoundDevice& a, const FoundDevice& b)
{
    // Ports are compared by index, so two with the same name count as different ones. A pair that
    // shares both ports is reported by its input.
    if (a.inputIndex == b.inputIndex)
        return "input " + DescribePort (a.inputName, a.inputAddress);

    if (a.outputIndex == b.outputIndex)
        return "output " + DescribePort (a.outputName, a.outputAddress);

    return {};
}
}

AllDevicesUpdate::AllDevicesUpdate (MidiPortService& portsToUse, TerminalText& textToUse, InterruptGuard& guardToUse,
                                    AllDevicesPrinter::Settings settingsToUse)
    : ports (portsToUse), text (textToUse), guard (guardToUse), settings (std::move (settingsToUse))
{
}

juce::String AllDevicesUpdate::whyNotSideBySide (const std::vector<FoundDevice>& devices)
{
    // Each pair is compared once, three devices as 0-1, 0-2 and 1-2, and the first shared port
    // found is the one named.
    for (size_t i = 0; i < devices.size(); ++i)
        for (size_t j = i + 1; j < devices.size(); ++j)
            if (const auto shared = sharedPort (devices[i], devices[j]); shared.isNotEmpty())
                return "the Q5v on " + devices[i].pair() + " and the one on " + devices[j].pair() + " share " + shared
                     + " (a merge box or a thru between them?): side by side each update would take the other's "
                       "answers, so --all updates none; update each alone with --in and --out";

    return {};
}

AllDevicesUpdate::Result AllDevicesUpdate::run (const std::vector<FoundDevice>& devices)
{
    // To be called once per object: updates, started and ended carry on from where they stand.
    printer = std::make_unique<AllDevicesPrinter> (text, devices, settings);

    for (const auto& device : devices)
        updates.push_back (std::make_unique<DeviceUpdate> (device, stopAll, settings.verbose));

    // Sized before startAll(), which already writes the ending of a device whose ports do not
    // open.
    endings.assign (devices.size(), {});

    for (size_t i = 0; i < devices.size(); ++i)
        printer->found (i);

    startAll();
    waitForAll();

    for (auto& update : updates)
        update->finish();

    // waitForAll() returns as soon as the last device has ended, without another drain, so the
    // last reports, and the endings in them, are collected here. finish() below reads those
    // endings.
    takeReports();
    printer->redraw();
    text.endLiveLine();
    return finish();
}

void AllDevicesUpdate::startAll()
{
    // Every port is opened first, on this thread, so that the updates start together and
    // a port that cannot be opened is said before any packet goes.
    std::vector<bool> opened (updates.size(), false);

    for (size_t i = 0; i < updates.size(); ++i)
    {
        printer->starting (i);
        opened[i] = updates[i]->open (ports);

        if (! opened[i])
        {
            // A device that is never started reports no ending, so its ending is filled in here.
            endings[i] = cannotOpen();
            printer->ended (i, endings[i]);
        }
    }

    for (size_t i = 0; i < updates.size(); ++i)
    {
        if (! opened[i])
            continue;

        // Only this thread touches started, so it needs no lock; ended is raised from the devices'
        // threads and does. Devices that did not open are not counted, or the wait would never
        // finish.
        ++started;
        updates[i]->start ([this]
        {
            {
                // Changed under the lock, so that the count cannot rise between the waiting
                // thread's check and its going to sleep, which would lose the wake-up.
                const std::lock_guard<std::mutex> guardEnded (endedLock);
                ++ended;
            }

            endedChanged.notify_all();
        });
    }
}

void AllDevicesUpdate::waitForAll()
{
    std::unique_lock<std::mutex> lock (endedLock);

    while (ended < started)
    {
        // Let go while printing, so that a device that ends meanwhile does not have to wait for
        // the output.
        lock.unlock();

        // stopAll is only ever set, never cleared: one yes from the guard holds for the rest of
        // the run.
        if (guard.shouldStop (anyUnderway()))
            stopAll = true;

        takeReports();
        printer->redraw();

        lock.lock();
        // Woken early by a device's end, so that the last one ending ends the wait at once.
        endedChanged.wait_for (lock, std::chrono::milliseconds (drainEveryMs), [this] { return ended >= started; });
    }
}

void AllDevicesUpdate::takeReports()
{
    for (size_t i = 0; i < updates.size(); ++i)
    {
        for (const auto& report : updates[i]->takeReports())
        {
            printer->take (i, report);

            if (report.kind == DeviceReport::Kind::Ended)
            {
                // The counter only ends the wait; what the device was left with comes with this
                // report.
                endings[i] = endingOf (report.outcome);
                printer->ended (i, endings[i]);
            }
        }
    }
}

bool AllDevicesUpdate::anyUnderway() const
{
    return std::any_of (updates.begin(), updates.end(), [] (const auto& update) { return update->isUpdateUnderway(); });
}

AllDevicesUpdate::Result AllDevicesUpdate::finish()
{
    Result result;
    result.devices = static_cast<int> (endings.size());

    for (size_t i = 0; i < endings.size(); ++i)
    {
        printer->summary (i, endings[i]);

        if (endings[i].exitStatus == exitCompleted)
            ++result.completed;
    }

    const auto ofAll = juce::String (result.completed) + " of " + juce::String (result.devices);

    // Tested before the guard: a Ctrl-C after which all still completed counts as completed. With
    // 2 of 3 completed, the guard decides between interrupted and not all completed.
    if (result.completed == result.devices)
    {
        text.line ("every device completed: " + ofAll);
        result.exitStatus = exitCompleted;
        return result;
    }

    text.problem (ofAll + " devices completed; the lines above say how each other one ended");
    result.exitStatus = guard.stopped() ? exitInterrupted : exitNotAllCompleted;
    return result;
}
