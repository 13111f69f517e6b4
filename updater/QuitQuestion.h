#pragma once

/** Asks the user whether to quit while an update is running; true for "Quit".
    Message thread; runs a modal box, during which the update goes on. */
bool AskToQuitDuringUpdate();
