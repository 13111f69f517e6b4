// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "../firmware/Crc32.h"
#include "../firmware/DeviceFirmData.h"
#include "../firmware/ProductStrings.h"

#include <cstdio>
#include <cstring>

namespace
{
// The common (zlib) CRC-32, the one the build prints when it embeds the image, so that
// the two can be compared with the released image's: the complement of the device's own.
std::uint32_t imageCrc32()
{
    std::uint32_t crc = 0xFFFFFFFFu;

    for (const auto byte : DeviceFirmData::orbekap_bin)
        crc = updateCRC32 (crc, byte);

    return ~crc;
}

bool asksAboutTheProgram (const char* argument)
{
    return std::strcmp (argument, "--help") == 0 || std::strcmp (argument, "--version") == 0;
}

void printAboutTheProgram (const char* programName)
{
    const auto title = myProduct + " System " + myProductVersion + " Updater";

    std::printf ("%s %s: %s\n", programName, JUCE_APPLICATION_VERSION_STRING, title.toRawUTF8());
    std::printf ("Built-in firmware image: %d bytes, CRC-32 0x%08x, %s\n", DeviceFirmData::romDataSize,
                 (unsigned int) imageCrc32(),
                 DeviceFirmData::holdsPlaceholder
                     ? "the repository's placeholder, not firmware: this build updates only the Q5v emulator"
                     : "not the placeholder");
    std::printf ("The program takes no arguments: it opens its window, from which it updates the device.\n"
                 "See %s(1), and README.md in the updater's source tree, which says how to build it\n"
                 "with the released firmware image.\n",
                 programName);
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
                      "(./scripts/run --image FILE builds the updater with one, see the README)\n",
                      programName);

    return CommandLineOutcome::openWindow;
}
