// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProductStrings.h"

const juce::String myProduct (L"Q5v");
const juce::String myProductVersion (L"1.20");
