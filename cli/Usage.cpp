// SPDX-License-Identifier: GPL-3.0-or-later
#include "Usage.h"

#include "ExitStatus.h"

#include "../firmware/ProductStrings.h"
#include "../updater/BuiltInImage.h"
#include "../updater/WhereToReadMore.h"

namespace
{
const char* const options =
    "Usage: q5v-update --port PORT | --in PORT --out PORT | --auto   [--verbose | --quiet] [--json]\n"
    "       q5v-update --all   [--verbose | --quiet] [--json]\n"
    "       q5v-update --find | --list   [--json]\n"
    "       q5v-update --help | --version\n"
    "Updates the system software of a Q5v over MIDI from a terminal: the same update as the\n"
    "q5v-updater window, with the firmware image built into the program.\n"
    "\n"
    "  -p, --port PORT     update the device on the input and the output port PORT\n"
    "  -i, --in PORT       the input port the device sends on (with --out)\n"
    "  -o, --out PORT      the output port that goes to the device (with --in)\n"
    "  -a, --auto          update the one device that --find finds the update can reach\n"
    "      --all           update every device that --find finds the update can reach, side by\n"
    "                      side, each on its own ports; lines and events name each by its\n"
    "                      ports' addresses\n"
    "  -f, --find          send the MIDI identity request to all devices (F0 7E 7F 06 01 F7),\n"
    "                      and nothing else, to each output in turn and print every port\n"
    "                      pair a Q5v answers on, with the ports' addresses, marking one the\n"
    "                      update cannot reach\n"
    "  -l, --list          print every MIDI input and output port, its address beside its name\n"
    "  -v, --verbose       print every request and its answer, timed from the start\n"
    "  -q, --quiet         print only the last two lines of an update, and problems\n"
    "      --json          one JSON object a line on stdout, and nothing else there; the\n"
    "                      lines for people go to stderr (see q5v-update(1) for the fields)\n"
    "  -h, --help          this text\n"
    "  -V, --version       the version, and the image built in (the placeholder or not)\n"
    "\n"
    "A PORT is a name or an address. A name chooses the port of exactly that name, else the\n"
    "one port whose name holds it in any case. An address, as --list prints it, tells apart\n"
    "ports of one name (two interfaces of one model): on Linux the sequencer's CLIENT:PORT\n"
    "(128:0), or a bare CLIENT number for that client's one port each way (--port 128); on\n"
    "Windows the device number. What matches no port, or several, is refused with the ports\n"
    "or addresses to choose from, and nothing is sent. Digits, or digits:digits, are always\n"
    "an address. An option's value may also follow an equals sign: --port=Q5v (so must a\n"
    "name that begins with -).\n"
    "\n"
    "The update addresses device ID 00, as the Q5v's own updater does. A Q5v set to another\n"
    "device ID answers --find's request to all devices but not the update's: --find marks\n"
    "it unreachable and --auto passes it by.\n"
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
    "Exit status:\n";

juce::String statusNumbers (const ExitStatusRow& row)
{
    return row.first == row.last ? juce::String (row.first) : juce::String (row.first) + "-" + juce::String (row.last);
}

/** The row's meaning wrapped under its number, as the options are. */
juce::String statusLines (const ExitStatusRow& row)
{
    constexpr int width = 88, indent = 8;
    juce::StringArray words;
    words.addTokens (row.meaning, " ", "");

    juce::String text = "  " + statusNumbers (row).paddedRight (' ', indent - 2), lineSoFar;

    for (const auto& word : words)
    {
        if (lineSoFar.isNotEmpty() && indent + lineSoFar.length() + 1 + word.length() > width)
        {
            text << lineSoFar << "\n" << juce::String::repeatedString (" ", indent);
            lineSoFar.clear();
        }

        lineSoFar << (lineSoFar.isEmpty() ? "" : " ") << word;
    }

    return text + lineSoFar + "\n";
}
}

juce::String HelpText()
{
    juce::String text (options);

    for (const auto& row : exitStatusRows)
        text << statusLines (row);

    return text + WhereToReadMore ("q5v-update")
         + ", which also says what each ending means and what to do\nabout a device left in update mode.\n";
}

juce::String VersionText()
{
    return "q5v-update " JUCE_APPLICATION_VERSION_STRING ": " + myProduct + " System " + myProductVersion
         + " Updater, for a terminal\n" + BuiltInImageLine() + "\n";
}
