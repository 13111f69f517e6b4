// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceUpdate.h"
#include "ExchangeTrace.h"
#include "InterruptSource.h"
#include "JsonEvents.h"
#include "ProgressPrinter.h"

#include <memory>
#include <vector>

/** What --all shows of the devices it updates side by side, on the one thread that prints.
    On a terminal one live line per device (its address and name, then its packets and
    time left) redrawn in place; elsewhere lines that start with the device's label, every
    ten packets; at the end one line per device with its ending. With --json the events of
    each device carry "device", its label. */
class AllDevicesPrinter final
{
public:
    struct Settings
    {
        bool verbose = false;
        bool quiet = false;          // no progress: only the endings
        bool json = false;
        MillisecondClock clock;      // for the rate and the time left
        double traceStartMs = 0.0;   // when the program started, on the clock of the engine's times
    };

    AllDevicesPrinter (TerminalText& text, const std::vector<FoundDevice>& devices, Settings settings);
    ~AllDevicesPrinter();

    /** The found event of a device, naming it. */
    void found (size_t device);

    /** Its update is about to start on its ports. */
    void starting (size_t device);

    /** What its thread reported, in order. */
    void take (size_t device, const DeviceReport& report);

    /** How it ended, as it ends: a line where there is no live block to show it. */
    void ended (size_t device, const RunEnding& ending);

    /** Redraws the live block, on a terminal. */
    void redraw();

    /** The line and the end event of each device, once every one has ended. */
    void summary (size_t device, const RunEnding& ending);

private:
    class DeviceLines;

    juce::String labelled (size_t device, const juce::String& line) const;

    TerminalText& text;
    const Settings settings;
    std::vector<std::unique_ptr<DeviceLines>> lines;

    JUCE_DECLARE_NON_COPYABLE (AllDevicesPrinter)
};
