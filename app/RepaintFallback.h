// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Paints the program's windows from a timer for as long as the system reports no vertical
    blank. JUCE on Windows hands its pending repaints to the system only on the vblanks DXGI
    reports; where none come (wine 8, which lacks them) no window would ever repaint by
    itself: the bar would stand still and a box would stay blank. The first vblank ends the
    fallback, and JUCE paints as it always does. Message thread. */
class RepaintFallback final : private juce::Timer
{
public:
    explicit RepaintFallback (juce::Component& window)
        : vblank (&window, [this] { sawVBlank = true; })
    {
        startTimerHz (60);
    }

    ~RepaintFallback() override { stopTimer(); }

private:
    // Every window of the program: the boxes and the lists' menus are windows of their own.
    void timerCallback() override
    {
        if (sawVBlank)
        {
            stopTimer();
            return;
        }

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }

    bool sawVBlank = false;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE (RepaintFallback)
};
