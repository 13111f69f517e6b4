// SPDX-License-Identifier: GPL-3.0-or-later
#include "Usage.h"

#include "../firmware/ProductStrings.h"
#include "../updater/BuiltInImage.h"

const char* const cliUsage =
    "Usage: q5v-update --port NAME | --in NAME --out NAME | --auto   [--verbose]\n"
    "       q5v-update --find | --list | --help | --version\n"
    "Updates the system software of a Q5v over MIDI from a terminal: the same update as the\n"
    "q5v-updater window, with the firmware image built into the program.\n"
    "\n"
    "  --port NAME     update the device on the input and the output port NAME\n"
    "  --in NAME       the input port the device sends on (with --out)\n"
    "  --out NAME      the output port that goes to the device (with --in)\n"
    "  --auto          update the one device that --find finds\n"
    "  --find          send the MIDI identity request (F0 7E 7F 06 01 F7), and nothing else,\n"
    "                  to each output in turn and print every port pair a Q5v answers on\n"
    "  --list          print every MIDI input and output port\n"
    "  --verbose       print every request and its answer, timed from the start\n"
    "  --help          this text\n"
    "  --version       the version, and the image built in (the placeholder or not)\n"
    "\n"
    "A NAME chooses the port of exactly that name, else the one port whose name holds it in\n"
    "any case; a name that matches no port, or several, is refused and nothing is sent.\n"
    "An option's value may also follow an equals sign: --port=Q5v.\n"
    "\n"
    "Ctrl-C before the device is in update mode stops at once. During the update it only\n"
    "warns, since quitting leaves the device in update mode with part of its firmware\n"
    "written; a second Ctrl-C within 5 s stops, and says what the device is left with.\n"
    "SIGTERM does the same as Ctrl-C. A closed terminal (SIGHUP) stops only before update\n"
    "mode; during the update it warns once and the update goes on. On Windows closing the\n"
    "console window stops the update, cleanly, within the seconds Windows leaves.\n"
    "\n"
    "The last lines say how the update ended, as the window's box does (\"Version update\n"
    "completed!\", \"Time out error. N-(S)\", ...), and what that means.\n"
    "\n"
    "Exit status: 0 the update completed (or --list, --find, --help, --version worked);\n"
    "2 bad usage: an unknown option, a missing value, no action, a port name that matches\n"
    "no port or several, --find or --auto finding no Q5v or several; 3 a port could not be\n"
    "opened (\"Can not open device.\"); 11 to 14 \"Time out error. N-(S)\" of step N (11 the\n"
    "identity request, 12 update mode, 13 a data packet, 14 the end of the update);\n"
    "15 the build holds the placeholder image and a real device answered; 130 stopped\n"
    "(Ctrl-C or SIGTERM, a hangup before update mode, a closed console on Windows).\n"
    "See q5v-update(1), and README.md in the updater's source tree.\n";

juce::String VersionText()
{
    return "q5v-update " JUCE_APPLICATION_VERSION_STRING ": " + myProduct + " System " + myProductVersion
         + " Updater, for a terminal\n" + BuiltInImageLine() + "\n";
}
