// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceUpdate.h"

#include <algorithm>

namespace
{
// The step whose acceptance puts the device in update mode; the packets follow it.
constexpr int versionUpStage = StepAwaitedIn (PhaseVersionUp)->stage;
}

UpdateExchange DeviceReport::exchange() const
{
    auto copy = kept;
    // Set anew on each call, since the report is moved through the queue and its array moves with
    // it; the pointer holds only while this report stays alive and in place.
    copy.request = requestStart.data();
    return copy;
}

void DeviceReport::keep (const UpdateExchange& exchangeToKeep)
{
    kept = exchangeToKeep;
    // requestSize keeps the full length though only the first shownBytes are stored, so a reader
    // must stop at the smaller of the two.
    const int keptBytes = juce::jmin (kept.requestSize, static_cast<int> (requestStart.size()));
    std::copy (kept.request, kept.request + keptBytes, requestStart.begin());
    kept.request = nullptr;
}

DeviceUpdate::DeviceUpdate (FoundDevice device, const std::atomic<bool>& stopAllToRead, bool keepAllExchanges)
    : found (std::move (device)), stopAll (stopAllToRead), keepExchanges (keepAllExchanges)
{
}

DeviceUpdate::~DeviceUpdate()
{
    // Destroying a thread that is still joinable would end the program, and this one uses the
    // members about to go.
    finish();
}

bool DeviceUpdate::open (MidiPortService& portService)
{
    return ports.open (portService, found.inputIndex, found.outputIndex, *this);
}

void DeviceUpdate::start (std::function<void()> ended)
{
    onEnded = std::move (ended);
    thread = std::thread ([this] { run(); });
}

void DeviceUpdate::run()
{
    // Blocks until the update ends. The observer callbacks queue their reports meanwhile, so the
    // Ended report below comes after them.
    const auto outcome = engine.run (ports.output(), [this] { return stopAll.load(); });

    DeviceReport ended;
    ended.outcome = outcome;
    report (std::move (ended));

    if (onEnded)
        onEnded();
}

void DeviceUpdate::finish()
{
    // A thread that was never started or is already joined is skipped. The join comes before the
    // close because the update sends on the output until it returns.
    if (thread.joinable())
        thread.join();

    ports.close();
}

std::vector<DeviceReport> DeviceUpdate::takeReports()
{
    const std::lock_guard<std::mutex> guard (reportsLock);
    std::vector<DeviceReport> taken;
    // The swap empties the queue while holding the lock only briefly; the caller then works
    // through the reports without holding up the update's thread.
    taken.swap (reports);
    return taken;
}

void DeviceUpdate::report (DeviceReport item)
{
    const std::lock_guard<std::mutex> guard (reportsLock);
    reports.push_back (std::move (item));
}

void DeviceUpdate::packetAccepted (int sentBytes, int imageSize)
{
    DeviceReport accepted;
    accepted.kind = DeviceReport::Kind::PacketAccepted;
    accepted.sentBytes = sentBytes;
    accepted.imageSize = imageSize;
    report (accepted);
}

void DeviceUpdate::exchangeEnded (const UpdateExchange& exchange)
{
    if (keepExchanges)
    {
        DeviceReport ended;
        ended.kind = DeviceReport::Kind::Exchange;
        ended.keep (exchange);
        report (std::move (ended));
    }

    // Comes after the exchange's own report, so a reader sees the accepted request before the news
    // that the packets start.
    if (exchange.stage == versionUpStage && exchange.status == ReplyOk)
    {
        DeviceReport starting;
        starting.kind = DeviceReport::Kind::TransferStarting;
        report (starting);
    }
}

void DeviceUpdate::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    engine.handleIncomingMidiMessage (source, message);
}

void DeviceUpdate::handleMessagesLost (MidiInputPort* source)
{
    engine.handleMessagesLost (source);
}
