// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** "Built-in firmware image: 327680 bytes, CRC-32 0x..., ..." as both programs' --version
    says it: the common (zlib) CRC-32, the one the build prints when it embeds the image, so
    that the two can be compared with the released image's, and whether it is the placeholder. */
juce::String BuiltInImageLine();
