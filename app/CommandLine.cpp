// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "../firmware/ProductStrings.h"
#include "../updater/BuiltInImage.h"
#include "../updater/WhereToReadMore.h"

#include <cstdio>
#include <cstring>

namespace
{
bool asksAboutTheProgram (const char* argument)
{
    return std::strcmp (argument, "--help") == 0 || std::strcmp (argument, "--version") == 0;
}

void printAboutTheProgram (const char* programName)
{
    const auto title = myProduct + " System " + myProductVersion + " Updater";

    std::printf ("%s %s: %s\n", programName, JUCE_APPLICATION_VERSION_STRING, title.toRawUTF8());
    std::printf ("%s\n", BuiltInImageLine().toRawUTF8());
    std::printf ("The program takes no arguments: it opens its window, from which it updates the device.\n"
                 "%s, which says how to build it\nwith the released firmware image.\n",
                 WhereToReadMore (programName).toRawUTF8());
}
}

CommandLineOutcome answerCommandLine (const char* programName, int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (asksAboutTheProgram (argv[i]))
        {
            printAboutTheProgram (programName);
            return CommandLineOutcome::exitNow;
        }
    }

    if (argc > 1)
        std::fprintf (stderr,
                      "%s: takes no arguments and ignores them; the firmware image is built in "
                      "(the README, %s, says how to build the updater with another)\n",
                      programName, InstalledReadme().toRawUTF8());

    return CommandLineOutcome::openWindow;
}
