// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AllDevicesPrinter.h"
#include "InterruptGuard.h"

#include <condition_variable>

/** --all: the update of every reachable device found, side by side, each on its own ports
    and thread (DeviceUpdate). This thread alone prints and alone asks the guard about
    Ctrl-C, deciding as for one device by whether any device's update is underway; a stop
    stops them all. Each device keeps its own outcome: one that fails leaves the others
    going. */
class AllDevicesUpdate final
{
public:
    /** How often this thread takes the reports and polls the guard: often enough for a live
        line and for Ctrl-C, seldom enough to cost next to nothing while it waits. */
    static constexpr int drainEveryMs = 100;

    struct Result
    {
        int exitStatus = 0;
        int devices = 0, completed = 0;
    };

    AllDevicesUpdate (MidiPortService& ports, TerminalText& text, InterruptGuard& guard,
                      AllDevicesPrinter::Settings settings);

    /** Why these devices cannot be updated side by side, naming the port two of them share
        (as behind a merge box, where each would take the other's answers); empty if they can. */
    static juce::String whyNotSideBySide (const std::vector<FoundDevice>& devices);

    /** Updates the devices, reachable ones that whyNotSideBySide() allows; returns once each
        has ended. */
    Result run (const std::vector<FoundDevice>& devices);

private:
    void startAll();
    void waitForAll();
    void takeReports();
    bool anyUnderway() const;
    Result finish();

    MidiPortService& ports;
    TerminalText& text;
    InterruptGuard& guard;
    const AllDevicesPrinter::Settings settings;
    std::unique_ptr<AllDevicesPrinter> printer;
    std::vector<std::unique_ptr<DeviceUpdate>> updates;
    std::vector<RunEnding> endings;

    std::atomic<bool> stopAll { false };
    std::mutex endedLock;   // guards ended, against the devices' threads
    std::condition_variable endedChanged;
    int started = 0, ended = 0;

    JUCE_DECLARE_NON_COPYABLE (AllDevicesUpdate)
};
