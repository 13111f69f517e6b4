// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Where someone who installed the programs finds the README: the Debian package keeps it,
    gzipped, with the package's other documentation; the Windows ZIP and installer put
    README.txt beside the programs. A hint that names the source tree alone means nothing
    to them, so both programs point here. */
juce::String InstalledReadme();

/** "See q5v-update(1), and the README at ..." for the program's --help: its manual page
    where there are manual pages, and the installed README (and, on Linux, where it is in
    the source tree, for whoever built the program there), on one or two lines. No final
    full stop, so that the caller can say what the README tells. */
juce::String WhereToReadMore (const juce::String& programName);
