// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class HelloWorldWindow;

/** The signals by which a terminal or the system asks the program to end, answered as the
    window answers its own ways to quit. The toolkit's own SIGINT handler quits at once,
    and SIGTERM and SIGHUP end a process by default, each of them also in the middle of an
    update, which would leave the device half-written. From construction to destruction
    (and replacing the toolkit's handler, so built after the application has started):
      - SIGINT (Ctrl-C) and SIGTERM do what "Exit" does: quit at once, or during an update
        ask first, "Continue" being the default;
      - SIGHUP (the terminal closed) does the same, except during an update: then it only
        says, once, on stderr that the update goes on, since nobody is left at the terminal
        to have asked for anything.
    Each signal's handler only passes it on through a SignalPipe; a thread of this class's
    own takes it from there to the message thread. POSIX only; elsewhere it does nothing.
    Message thread; one at a time. */
class QuitSignals final
{
public:
    QuitSignals (HelloWorldWindow& window, const char* programName);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    struct Listener;
    std::unique_ptr<Listener> listener;
};
