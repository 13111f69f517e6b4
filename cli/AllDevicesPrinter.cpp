// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllDevicesPrinter.h"

#include "DeviceLabel.h"

/** One device's share: its figures, its event stream and what its live line says now. */
class AllDevicesPrinter::DeviceLines final
{
public:
    DeviceLines (TerminalText& text, const FoundDevice& foundDevice, const Settings& settings)
        : device (foundDevice),
          label (DeviceLabel (foundDevice)),
          progress (text, DeviceFirmData().getPacketSize()),
          trace (text, settings.traceStartMs),
          events (text, settings.json, JsonObject().add ("device", label))
    {
    }

    const FoundDevice device;
    // Has to stay above events: members are initialised in the order of their declaration, and
    // events is built from label.
    const juce::String label;
    ProgressPrinter progress;
    ExchangeTrace trace;          // its describe() only: the lines here carry the label
    JsonEvents events;
    juce::String state = "asking for its identity";

    JUCE_DECLARE_NON_COPYABLE (DeviceLines)
};

AllDevicesPrinter::AllDevicesPrinter (TerminalText& textToUse, const std::vector<FoundDevice>& devices,
                                      Settings settingsToUse)
    : text (textToUse), settings (std::move (settingsToUse))
{
    // One entry per device in the order given, so the index that the methods take is the device's
    // place in that list.
    for (const auto& device : devices)
        lines.push_back (std::make_unique<DeviceLines> (text, device, settings));
}

// Defined here and not in the header, because unique_ptr can delete a DeviceLines only where the
// class is complete.
AllDevicesPrinter::~AllDevicesPrinter() = default;

juce::String AllDevicesPrinter::labelled (size_t device, const juce::String& line) const
{
    return "[" + lines[device]->label + "] " + line;
}

void AllDevicesPrinter::found (size_t device)
{
    lines[device]->events.found (lines[device]->device);
}

void AllDevicesPrinter::starting (size_t device)
{
    const auto& found = lines[device]->device;

    if (! settings.quiet)
        text.line (labelled (device, "updating through input " + DescribePort (found.inputName, found.inputAddress)
                                         + " and output " + DescribePort (found.outputName, found.outputAddress)));
}

// Turns a report into the device's state, which redraw() shows later, and hands events and plain
// lines on at once.
void AllDevicesPrinter::take (size_t device, const DeviceReport& report)
{
    auto& shown = *lines[device];

    switch (report.kind)
    {
        case DeviceReport::Kind::TransferStarting:
            // The clock is read when the report is taken, not when the device's thread made it, so
            // the start may lag by one round of the caller's loop.
            shown.progress.transferStarting (settings.clock());
            shown.state = "in update mode";
            return;

        case DeviceReport::Kind::PacketAccepted:
        {
            const auto figures = shown.progress.figuresAt (report.sentBytes, report.imageSize, settings.clock());
            shown.state = ProgressPrinter::describe (figures);
            shown.events.progress (figures);

            // The second condition gives the last packet its line: at ten packets a line, 47
            // packets print at 10, 20, 30, 40 and 47.
            const bool lineDue = figures.packets % ProgressPrinter::packetsPerPlainLine == 0
                              || figures.bytes == figures.bytesTotal;

            if (! settings.quiet && ! text.isTerminal() && lineDue)
                text.line (labelled (device, shown.state));

            return;
        }

        case DeviceReport::Kind::Exchange:
            if (settings.verbose)
            {
                const auto exchange = report.exchange();
                text.line (labelled (device, shown.trace.describe (exchange)));
                shown.events.exchange (exchange, settings.traceStartMs);
            }
            return;

        // Nothing to show from here: the caller makes a RunEnding of the outcome and passes it to
        // ended().
        case DeviceReport::Kind::Ended:
            return;
    }
}

void AllDevicesPrinter::ended (size_t device, const RunEnding& ending)
{
    auto& shown = *lines[device];
    // A stopped update has no box, only a problem, so the box is tested before it is read.
    shown.state = ending.box ? ending.box->message : ending.problem;

    if (! settings.quiet && ! text.isTerminal())
        text.line (labelled (device, shown.state));
}

void AllDevicesPrinter::redraw()
{
    // Output that is not a terminal gets its lines from take() and ended() instead.
    if (settings.quiet || ! text.isTerminal())
        return;

    juce::StringArray rows;

    for (const auto& shown : lines)
        rows.add (DeviceLabelAndName (shown->device) + ": " + shown->state);

    text.liveBlock (rows);
}

void AllDevicesPrinter::summary (size_t device, const RunEnding& ending)
{
    // Printed even when quiet, on a terminal or not.
    text.line (labelled (device, ending.box ? ending.box->message + " " + ending.box->meaning : ending.problem));
    lines[device]->events.end (ending);
}
