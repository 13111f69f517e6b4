// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "IdentityFinder.h"
#include "JsonObject.h"
#include "ProgressPrinter.h"

#include "../updater/UpdateObserver.h"

#include <optional>

/** How a run of q5v-update ended, for the "end" event. The box's fields are there when an
    update reached an ending the window shows in a box (or "Can not open device."). */
struct RunEnding
{
    struct Box
    {
        juce::String title, message, meaning;
        std::optional<int> stage, status;   // N and S of "Time out error. N-(S)" only
    };

    /** What an update's box said, and what it means; not for a stop, which shows no box. */
    static Box boxOf (const UpdateOutcome& outcome);

    /** "Can not open device." and what it means. */
    static Box cannotOpenBox();

    int exitStatus = 0;
    std::optional<Box> box;
    juce::String problem;   // the last problem said, when the run failed without a box

    // --all's last end: how many devices were updated side by side, and how many completed.
    std::optional<int> devices, completed;
};

/** --json: the events of a run, one JSON object a line, in the words the manual page gives
    (a test holds the two together). Every event starts with "event" and then the fields
    this stream was made with, so that one stream per device can name its device in each.
    Does nothing unless enabled. */
class JsonEvents final
{
public:
    /** The event names, as they appear in "event". */
    static constexpr const char* names[] = { "port", "found", "progress", "exchange", "end" };

    JsonEvents (TerminalText& text, bool enabled, JsonObject fieldsOfEvery = {});

    bool enabled() const noexcept { return on; }

    void port (const char* direction, const juce::String& name, const juce::String& address);
    void found (const FoundDevice& device);
    void progress (const ProgressFigures& figures);
    void exchange (const UpdateExchange& exchange, double startMs);
    void end (const RunEnding& ending);

private:
    void write (const char* event, const JsonObject& fields);

    TerminalText& text;
    const bool on;
    const JsonObject common;

    JUCE_DECLARE_NON_COPYABLE (JsonEvents)
};
