// SPDX-License-Identifier: GPL-3.0-or-later
// q5v-update: the update of the q5v-updater window, from a terminal, on the system's
// MIDI ports. It needs no display.
#include "NoMidiPorts.h"
#include "SignalInterrupts.h"
#include "TerminalUpdater.h"

#include "../midi/SystemMidiPortService.h"

#include <cstdio>
#include <iostream>

#if defined (_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
bool stdoutIsTerminal()
{
   #if defined (_WIN32)
    return _isatty (_fileno (stdout)) != 0;
   #else
    return isatty (STDOUT_FILENO) != 0;
   #endif
}

/** Why the system has no MIDI ports to offer at all; empty if it may have some. */
juce::String whyNoMidiService()
{
   #if JUCE_LINUX
    // Without the sequencer device JUCE would assert and list nothing; say it plainly instead.
    if (access ("/dev/snd/seq", R_OK | W_OK) != 0)
        return "this computer has no MIDI service (no ALSA sequencer at /dev/snd/seq)";
   #endif

    return {};
}
}

int main (int argc, char* argv[])
{
    // Never destroyed: the console's handler may still wait on it on its own thread while
    // the program ends, and the static objects' destructors run before that thread is gone.
    auto& consoleClose = *new ConsoleCloseStop();
    // First, so that a Ctrl-C at any moment after this is counted rather than fatal.
    const SignalInterrupts interrupts (consoleClose);

    const auto whyNone = whyNoMidiService();
    SystemMidiPortService systemPorts;
    NoMidiPorts noPorts;
    MidiPortService& ports = whyNone.isEmpty() ? static_cast<MidiPortService&> (systemPorts) : noPorts;

    TerminalText text (std::cout, std::cerr, stdoutIsTerminal());
    TerminalUpdater updater ({ ports, text, interrupts, consoleClose, [] { return juce::Time::getMillisecondCounterHiRes(); }, whyNone });

    return updater.run (ArgumentsOf (argc, argv));
}
