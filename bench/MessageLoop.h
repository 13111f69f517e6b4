// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The benchmarks run on a thread of their own while the main thread runs the program's own
// message loop, MessageManager::runDispatchLoop, woken by each event as in the shipped
// program. What touches the window or the panel is handed to the message thread.

/** Runs fn on the message thread, waits for it and returns what it returns. */
template <typename Fn>
auto onMessageThread (Fn&& fn) -> decltype (fn())
{
    using Result = decltype (fn());
    juce::WaitableEvent done;

    if constexpr (std::is_void_v<Result>)
    {
        juce::MessageManager::callAsync ([&] { fn(); done.signal(); });
        done.wait();
    }
    else
    {
        std::optional<Result> result;
        juce::MessageManager::callAsync ([&] { result.emplace (fn()); done.signal(); });
        done.wait();
        return std::move (*result);
    }
}

/** How the message thread is run while an update is timed. */
enum class MessageLoop
{
    program,   // as the shipped program runs it: woken by each event
    tests      // as the component tests pump it: runDispatchLoopUntil, polling each millisecond
};

namespace detail
{
/** Looks at a condition on the message thread every 5 ms, as the box watch looks for a box,
    and signals once it holds. */
class ConditionTimer final : private juce::Timer
{
public:
    ConditionTimer (const std::function<bool()>& conditionToUse, juce::WaitableEvent& metToUse)
        : condition (conditionToUse), met (metToUse)
    {
        startTimer (5);
    }

    ~ConditionTimer() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (! condition())
            return;

        stopTimer();
        met.signal();
    }

    const std::function<bool()>& condition;
    juce::WaitableEvent& met;
};
}

/** From the benchmarks' thread: lets the message thread run until done() holds there or
    timeoutMs passes, and returns done(). */
inline bool runMessageLoopUntil (MessageLoop loop, const std::function<bool()>& done, int timeoutMs)
{
    if (loop == MessageLoop::tests)
        return onMessageThread ([&] { return pumpUntil (done, timeoutMs); });

    juce::WaitableEvent met;
    std::unique_ptr<detail::ConditionTimer> watch;
    onMessageThread ([&] { watch = std::make_unique<detail::ConditionTimer> (done, met); });
    met.wait (timeoutMs);
    return onMessageThread ([&] { watch.reset(); return done(); });
}
