// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "IdentityFinder.h"

#include "../updater/UpdateEngine.h"
#include "../updater/UpdatePorts.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

/** What a device's update thread tells the thread that prints, in the order it happened. */
struct DeviceReport
{
    enum class Kind
    {
        TransferStarting,   // update mode was entered: the packets start now
        PacketAccepted,
        Exchange,           // a request's wait ended (kept only when asked for)
        Ended
    };

    Kind kind = Kind::Ended;
    int sentBytes = 0, imageSize = 0;   // PacketAccepted
    UpdateOutcome outcome;              // Ended

    /** The exchange of an Exchange report. Its request points into this report, which
        keeps the first bytes of it: the engine's own buffer is reused by the next request. */
    UpdateExchange exchange() const;

    void keep (const UpdateExchange& exchangeToKeep);

private:
    UpdateExchange kept;
    std::array<unsigned char, UpdateExchange::shownBytes> requestStart {};
};

/** One device's update for --all: its own engine, ports and thread, so that each device
    goes at the pace of its own wire and keeps its own outcome. The thread never prints:
    it queues reports, which the printing thread takes. One stop flag, set by that thread,
    stops every device's update. */
class DeviceUpdate final : private UpdateObserver,
                           private MidiInputPortCallback
{
public:
    DeviceUpdate (FoundDevice device, const std::atomic<bool>& stopAll, bool keepExchanges);
    ~DeviceUpdate() override;

    const FoundDevice& device() const noexcept { return found; }

    /** Opens the device's ports, on the calling thread; false, with none left open, if
        either cannot be opened. */
    bool open (MidiPortService& ports);

    /** Starts the update on a thread of its own; ended is called on that thread once its
        Ended report is queued. Only after open() said true. */
    void start (std::function<void()> ended);

    /** The reports queued since the last call, oldest first. */
    std::vector<DeviceReport> takeReports();

    /** Whether the device may now be in update mode on our account. Any thread. */
    bool isUpdateUnderway() const noexcept { return engine.isUpdateUnderway(); }

    /** Waits for the thread, then closes the ports. */
    void finish();

private:
    void run();
    void report (DeviceReport item);

    // The update's thread.
    void packetAccepted (int sentBytes, int imageSize) override;
    void exchangeEnded (const UpdateExchange& exchange) override;
    void updateEnded (const UpdateOutcome&) override {}

    // The input's own thread.
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;
    void handleMessagesLost (MidiInputPort* source) override;

    const FoundDevice found;
    const std::atomic<bool>& stopAll;
    const bool keepExchanges;
    UpdateEngine engine { *this };
    UpdatePorts ports { engine };
    std::function<void()> onEnded;

    std::mutex reportsLock;   // guards reports, against the update's thread
    std::vector<DeviceReport> reports;

    std::thread thread;   // last: it runs on everything above

    JUCE_DECLARE_NON_COPYABLE (DeviceUpdate)
};
