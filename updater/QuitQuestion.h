// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Asks the user whether to quit while an update is running; true for "Quit".
    Message thread; runs a modal box, during which the update goes on. Asked again while
    the box is up, it brings the box to the front and answers false at once. */
bool AskToQuitDuringUpdate();
