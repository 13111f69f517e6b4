// SPDX-License-Identifier: GPL-3.0-or-later
#include "Usage.h"

#include "../firmware/ProductStrings.h"
#include "../updater/BuiltInImage.h"

const char* const cliUsage =
    "Usage: q5v-update --port PORT | --in PORT --out PORT | --auto   [--verbose]\n"
    "       q5v-update --find | --list | --help | --version\n"
    "Updates the system software of a Q5v over MIDI from a terminal: the same update as the\n"
    "q5v-updater window, with the firmware image built into the program.\n"
    "\n"
    "  --port PORT     update the device on the input and the output port PORT\n"
    "  --in PORT       the input port the device sends on (with --out)\n"
    "  --out PORT      the output port that goes to the device (with --in)\n"
    "  --auto          update the one device that --find finds\n"
    "  --find          send the MIDI identity request (F0 7E 7F 06 01 F7), and nothing else,\n"
    "                  to each output in turn and print every port pair a Q5v answers on,\n"
    "                  with the ports' addresses\n"
    "  --list          print every MIDI input and output port, its address beside its name\n"
    "  --verbose       print every request and its answer, timed from the start\n"
    "  --help          this text\n"
    "  --version       the version, and the image built in (the placeholder or not)\n"
    "\n"
    "A PORT is a name or an address. A name chooses the port of exactly that name, else the\n"
    "one port whose name holds it in any case. An address, as --list prints it, tells apart\n"
    "ports of one name (two interfaces of one model): on Linux the sequencer's CLIENT:PORT\n"
    "(128:0), or a bare CLIENT number for that client's one port each way (--port 128); on\n"
    "Windows the device number. What matches no port, or several, is refused with the ports\n"
    "or addresses to choose from, and nothing is sent. Digits, or digits:digits, are always\n"
    "an address. An option's value may also follow an equals sign: --port=Q5v.\n"
    "\n"
    "Ctrl-C before the device is in update mode stops at once. During the update it only\n"
    "warns, since quitting leaves the device in update mode with part of its firmware\n"
    "written; a second Ctrl-C within 5 s stops. SIGTERM and SIGHUP (the terminal closed)\n"
    "do the same as Ctrl-C.\n"
    "\n"
    "The last lines say how the update ended, as the window's box does (\"Version update\n"
    "completed!\", \"Time out error. N-(S)\", ...), and what that means.\n"
    "\n"
    "Exit status: 0 the update completed (or --list, --find, --help, --version worked);\n"
    "2 bad usage: an unknown option, a missing value, no action, a port name or address\n"
    "that matches no port or several, --find or --auto finding no Q5v or several; 3 a port\n"
    "could not be opened (\"Can not open device.\"); 11 to 14 \"Time out error. N-(S)\" of\n"
    "step N (11 the identity request, 12 update mode, 13 a data packet, 14 the end of the\n"
    "update); 15 the build holds the placeholder image and a real device answered;\n"
    "130 stopped by Ctrl-C, SIGTERM or SIGHUP.\n"
    "See q5v-update(1), and README.md in the updater's source tree.\n";

juce::String VersionText()
{
    return "q5v-update " JUCE_APPLICATION_VERSION_STRING ": " + myProduct + " System " + myProductVersion
         + " Updater, for a terminal\n" + BuiltInImageLine() + "\n";
}
