// SPDX-License-Identifier: GPL-3.0-or-later
#include "WhereToReadMore.h"

juce::String InstalledReadme()
{
   #if JUCE_WINDOWS
    return "README.txt beside the program";
   #else
    // Where the package installs it (cmake/Install.cmake); its package test checks that the
    // file is there.
    return "/usr/share/doc/q5v-updater/README.md.gz";
   #endif
}

juce::String WhereToReadMore (const juce::String& programName)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (programName);
    return "See the README, " + InstalledReadme();
   #else
    return "See " + programName + "(1), and the README at " + InstalledReadme() + "\n(README.md in the source tree)";
   #endif
}
