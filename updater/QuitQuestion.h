// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Asks the user whether to quit while an update is running; true for "Quit".
    "Continue" is the default: Return, Escape and closing the box answer it, and only a
    click on "Quit" or the Q key quits. Message thread; runs a modal box, during which
    the update goes on. Asked again while the box is up, it brings the box to the front
    and answers false at once. */
bool AskToQuitDuringUpdate();

/** Answers a question that is up "Continue" and takes it off the screen at once: once the
    update has ended the question protects nothing, and its box must not stay behind the
    box that tells the outcome. Does nothing when no question is up. Message thread. */
void TakeDownQuitQuestion();
