// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

/** Notes the moment the first message box comes up and calls onShown then, while the box
    is still up and the thread that asked for it still waits on it. A box runs a modal
    loop of its own, so only a timer sees it. This one ticks every 5 ms, as the fixture's
    catcher does: a finer one loads the very message thread whose delays are being timed,
    so a box is noticed up to 5 ms late. The catcher should be left not dismissing until
    onShown lets it. */
class BoxWatch final : private juce::Timer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit BoxWatch (std::function<void()> onShownToUse)
        : onShown (std::move (onShownToUse))
    {
        startTimer (5);
    }

    ~BoxWatch() override { stopTimer(); }

    bool seen() const noexcept { return wasSeen; }
    Clock::time_point shownAt() const noexcept { return firstSeenAt; }

private:
    static constexpr int tickMs = 5;

    void timerCallback() override
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int i = modal->getNumModalComponents(); --i >= 0;)
        {
            if (dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)) == nullptr)
                continue;

            firstSeenAt = Clock::now();
            wasSeen = true;
            stopTimer();

            if (onShown)
                onShown();

            return;
        }
    }

    std::function<void()> onShown;
    Clock::time_point firstSeenAt {};
    bool wasSeen = false;
};
