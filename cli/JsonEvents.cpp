// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonEvents.h"

#include "ExitStatus.h"
#include "OutcomeAdvice.h"

namespace
{
// Turns the steps of a run into JSON lines. The event methods each collect their fields in a
// JsonObject and hand them to write(), the one place that checks whether events are on and passes
// the line to the TerminalText. boxOf() and cannotOpenBox() prepare the box part of a RunEnding,
// which end() later spreads into the closing event. Fields that do not apply are left out rather
// than written as null, so a reader has to test for their presence.
juce::String hexOf (const unsigned char* bytes, int count)
{
    return juce::String::toHexString (bytes, count, 0).toUpperCase();
}
}

RunEnding::Box RunEnding::boxOf (const UpdateOutcome& outcome)
{
    // The step and its status mean something only in "Time out error. N-(S)".
    const bool timedOut = outcome.kind == UpdateOutcome::Kind::TimedOut;
    // Filled by position: title, message, meaning, stage, status. Swapping two of the strings, or
    // the two numbers, would still compile.
    return { outcome.title(), outcome.message(), AdviceFor (outcome),
             timedOut ? std::optional<int> (outcome.stage) : std::nullopt,
             timedOut ? std::optional<int> (outcome.status) : std::nullopt };
}

RunEnding::Box RunEnding::cannotOpenBox()
{
    return { "ERROR", cannotOpenMessage, AdviceForCannotOpen(), std::nullopt, std::nullopt };
}

JsonEvents::JsonEvents (TerminalText& textToUse, bool enabled, JsonObject fieldsOfEvery)
    : text (textToUse), on (enabled), common (std::move (fieldsOfEvery))
{
}

void JsonEvents::port (const char* direction, const juce::String& name, const juce::String& address)
{
    write ("port", JsonObject().add ("direction", direction).add ("address", address).add ("name", name));
}

void JsonEvents::found (const FoundDevice& device)
{
    JsonObject fields;
    fields.add ("input", device.inputName)
          .add ("input_address", device.inputAddress)
          .add ("output", device.outputName)
          .add ("output_address", device.outputAddress)
          .add ("model", HexByte (device.model))
          .add ("device_id", HexByte (device.deviceId));

    if (device.hasRevision)
        fields.add ("revision", device.revisionHex()).add ("revision_text", device.revisionText());

    fields.add ("reachable", device.reachable());

    if (! device.reachable())
        fields.add ("unreachable_because", device.whyUnreachable());

    write ("found", fields);
}

void JsonEvents::progress (const ProgressFigures& figures)
{
    JsonObject fields;
    fields.add ("packets", figures.packets)
          .add ("packets_total", figures.packetsTotal)
          .add ("bytes", figures.bytes)
          .add ("bytes_total", figures.bytesTotal);

    // Until the rate is known both figures are -1; leaving them out keeps a reader from taking -1
    // for a measurement.
    if (figures.rateKnown())
        fields.add ("bytes_per_second", figures.bytesPerSecond).add ("seconds_left", figures.secondsLeft);

    write ("progress", fields);
}

// The sizes give the full length, while the hex stops at shownBytes, so request_start and
// answer_start may cover fewer bytes than the size beside them.
void JsonEvents::exchange (const UpdateExchange& exchange, double startMs)
{
    JsonObject fields;
    // Rounded to whole milliseconds because add() has no overload for double: sent at 1500.4 with
    // a start of 1000.0 gives 500.
    fields.add ("at_ms", juce::roundToInt (exchange.sentAtMs - startMs))
          .add ("step", exchange.stage)
          .add ("request_size", exchange.requestSize)
          .add ("request_start", hexOf (exchange.request, juce::jmin (exchange.requestSize, UpdateExchange::shownBytes)))
          .add ("answer_size", exchange.answerSize)
          .add ("answer_start", hexOf (exchange.answer, juce::jmin (exchange.answerSize, UpdateExchange::shownBytes)))
          .add ("status", exchange.status)
          .add ("took_ms", juce::roundToInt (exchange.endedAtMs - exchange.sentAtMs));
    write ("exchange", fields);
}

void JsonEvents::end (const RunEnding& ending)
{
    JsonObject fields;
    fields.add ("exit_status", ending.exitStatus).add ("ending", ExitStatusRowFor (ending.exitStatus).name);

    // Both counts must be set; one alone is not written.
    if (ending.devices && ending.completed)
        fields.add ("devices", *ending.devices).add ("completed", *ending.completed);

    // The box takes precedence: if a problem is set as well, it is not written.
    if (ending.box)
    {
        fields.add ("title", ending.box->title).add ("message", ending.box->message);

        if (ending.box->stage)
            fields.add ("stage", *ending.box->stage);

        if (ending.box->status)
            fields.add ("status", *ending.box->status);

        fields.add ("meaning", ending.box->meaning);
    }
    else if (ending.problem.isNotEmpty())
    {
        fields.add ("problem", ending.problem);
    }

    write ("end", fields);
}

void JsonEvents::write (const char* event, const JsonObject& fields)
{
    // addAll() does not look for duplicates, so a name used both in common and in an event's own
    // fields would appear twice in the object.
    if (on)
        text.event (JsonObject().add ("event", event).addAll (common).addAll (fields).text());
}
