// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../tests/support/MessagePump.h"

#include <functional>

namespace juce
{
// The step of the program's own message loop (MessageManager::runDispatchLoop): it waits
// for the next event and dispatches it. JUCE keeps it internal, but it has to be this one:
// runDispatchLoopUntil, which the tests pump with, sleeps 1 ms whenever nothing is
// pending, so a message from another thread may wait a millisecond for it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** How the message thread is run while an update is timed. */
enum class MessageLoop
{
    program,   // as the shipped program runs it: woken by each event
    tests      // as the component tests pump it: runDispatchLoopUntil, polling each millisecond
};

/** Runs the message loop until done() holds or timeoutMs passes; returns done(). With
    MessageLoop::program, done() is looked at after each event, so some timer must be
    running (the fixture's box catcher is). */
inline bool runMessageLoopUntil (MessageLoop loop, const std::function<bool()>& done, int timeoutMs)
{
    if (loop == MessageLoop::tests)
        return pumpUntil (done, timeoutMs);

    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return done();

        juce::dispatchNextMessageOnSystemQueue (false);
    }

    return true;
}
