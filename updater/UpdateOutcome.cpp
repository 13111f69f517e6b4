// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateOutcome.h"

juce::String UpdateOutcome::title() const
{
    return isFailure() ? juce::String ("ERROR") : juce::String();
}

juce::String UpdateOutcome::message() const
{
    switch (kind)
    {
        case Kind::Completed:
            return "Version update completed!";
        case Kind::TimedOut:
            return juce::String::formatted ("Time out error. %d-(%d)", stage, status);
        case Kind::PlaceholderRefused:
            return "This updater holds a placeholder image, not firmware. It updates only the Q5v emulator; "
                   "build it with the released image (see README).";
        case Kind::Stopped:
            break;
    }

    return {};
}
