// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

/** Hands items over at their due times, in due order (ties in the order they were
    posted), from a thread of its own, as a MIDI service delivers what a device sends.
    The delivery function runs outside the queue's lock, so it may post. Standard C++
    only: the in-memory ports and the q5v-emulator tool both use it. */
template <typename Item>
class TimedDelivery final
{
public:
    using Clock = std::chrono::steady_clock;
    using Deliver = std::function<void (Item&)>;

    explicit TimedDelivery (Deliver deliverToUse)
        : deliver (std::move (deliverToUse)), thread ([this] { loop(); }) {}

    /** Stops after the delivery under way, if any; what is still queued is dropped. */
    ~TimedDelivery()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    void post (Clock::time_point due, Item item)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.emplace (std::make_pair (due, nextSequence++), std::move (item));
        }
        changed.notify_all();
    }

    /** Due delayMs milliseconds after from; a negative delay counts as none. */
    static Clock::time_point later (Clock::time_point from, double delayMs)
    {
        return from + std::chrono::duration_cast<Clock::duration> (
                          std::chrono::duration<double, std::milli> (delayMs > 0.0 ? delayMs : 0.0));
    }

    void postAfter (double delayMs, Item item) { post (later (Clock::now(), delayMs), std::move (item)); }

    /** Nothing is waiting to be handed over. */
    bool idle()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return queue.empty();
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! quitting)
        {
            if (queue.empty())
            {
                changed.wait (lock);
                continue;
            }

            const auto first = queue.begin();

            if (first->first.first > Clock::now())
            {
                changed.wait_until (lock, first->first.first);
                continue;
            }

            Item item = std::move (first->second);
            queue.erase (first);
            lock.unlock();
            deliver (item);
            lock.lock();
        }
    }

    const Deliver deliver;
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, Item> queue;
    std::uint64_t nextSequence = 0;
    bool quitting = false;
    std::thread thread;   // last: it starts once everything above is there
};
