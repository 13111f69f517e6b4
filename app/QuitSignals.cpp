// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitSignals.h"

#include "HelloWorldWindow.h"

#if ! JUCE_WINDOWS

#include "SignalPipe.h"

#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>

namespace
{
constexpr int routedSignals[] = { SIGINT, SIGTERM, SIGHUP };

extern "C" void passSignalOn (int signalNumber)
{
    SignalPipe::carry (signalNumber);
}

// What a signal asks of the window. Shared with the messages that carry signals to the
// message thread, which may be handled after the listener has gone.
struct SignalAnswer
{
    juce::Component::SafePointer<HelloWorldWindow> window;
    juce::String programName;
    bool hangupReported = false;

    // Message thread.
    void answer (int signalNumber)
    {
        // The window may be gone by now: the program is then ending anyway.
        auto* target = window.getComponent();

        if (target == nullptr)
            return;

        if (signalNumber == SIGHUP && target->isUpdateUnderway())
        {
            if (! hangupReported)
                std::fprintf (stderr, "%s: the terminal has closed (SIGHUP); the update goes on\n", programName.toRawUTF8());

            hangupReported = true;
            return;
        }

        target->closeButtonPressed();
    }
};
}

struct QuitSignals::Listener final : private juce::Thread
{
    Listener (HelloWorldWindow& windowToAsk, const char* name)
        : juce::Thread ("QuitSignals"),
          signalAnswer (std::make_shared<SignalAnswer> (SignalAnswer { &windowToAsk, name }))
    {
        if (! pipe.isOpen())
            return;

        struct sigaction action {};
        action.sa_handler = passSignalOn;
        sigemptyset (&action.sa_mask);
        // Restarted, so that no read or write anywhere in the program fails with EINTR for it.
        action.sa_flags = SA_RESTART;

        for (size_t i = 0; i < std::size (routedSignals); ++i)
            sigaction (routedSignals[i], &action, &previous[i]);

        // The one line a hangup writes must not itself end the program: with the terminal
        // gone, stderr may be a pipe whose reader went with it (q5v-updater 2>&1 | tee log).
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        sigaction (SIGPIPE, &ignore, nullptr);

        installed = true;
        startThread();
    }

    ~Listener() override
    {
        if (! installed)
            return;

        // The handlers go first, so that no signal is written into a pipe nobody reads.
        for (size_t i = 0; i < std::size (routedSignals); ++i)
            sigaction (routedSignals[i], &previous[i], nullptr);

        signalThreadShouldExit();
        pipe.wake();
        stopThread (2000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            const int signalNumber = pipe.waitForSignal (-1);

            if (signalNumber == 0)
                continue;

            juce::MessageManager::callAsync ([answer = signalAnswer, signalNumber] { answer->answer (signalNumber); });
        }
    }

    SignalPipe pipe;
    const std::shared_ptr<SignalAnswer> signalAnswer;
    struct sigaction previous[std::size (routedSignals)] {};
    bool installed = false;
};

QuitSignals::QuitSignals (HelloWorldWindow& window, const char* programName)
    : listener (std::make_unique<Listener> (window, programName))
{
}

#else

// Windows sends a windowed program no signals to answer: the system's requests to end
// arrive as messages to the window, which the window answers itself.
struct QuitSignals::Listener
{
};

QuitSignals::QuitSignals (HelloWorldWindow&, const char*)
{
}

#endif

QuitSignals::~QuitSignals() = default;
