// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitQuestion.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Message thread only, like the question itself.
bool questionShowing = false;
}

bool AskToQuitDuringUpdate()
{
    // The window manager can still ask the blocked main window to close (from a taskbar,
    // say) while the question is up. That request is the same one the user is already
    // answering: keep the box in front rather than stacking a second copy on it.
    if (questionShowing)
    {
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
        return false;
    }

    const juce::ScopedValueSetter<bool> showing (questionShowing, true);

    // The toolkit's OK/Cancel box: its first button answers Return, its second Escape,
    // and closing the box counts as the second. So only a deliberate "Quit" quits.
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                               "Update running",
                                               "An update is running. Quitting now leaves the device in update "
                                               "mode with part of its firmware written. Quit anyway?",
                                               "Quit", "Continue", nullptr, nullptr);
}
