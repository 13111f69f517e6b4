// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProductStrings.h"

#include <gtest/gtest.h>

TEST (ProductStrings, NameTheModelAndTheVersionInstalled)
{
    EXPECT_EQ (myProduct, juce::String ("Q5v"));
    EXPECT_EQ (myProductVersion, juce::String ("1.20"));
}
