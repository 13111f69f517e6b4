#include "QuitQuestion.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool AskToQuitDuringUpdate()
{
    return true;
}
