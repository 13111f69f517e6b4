// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>

/** What a piece of code printed on stdout and on stderr. */
struct PrintedText
{
    std::string out, err;
};

/** Runs function and returns what it printed. GoogleTest's own capture swaps the file
    descriptors themselves, so printf and std::cerr are caught alike, as a terminal would
    show them. */
template <typename Function>
PrintedText printedBy (Function&& function)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    function();
    PrintedText printed;
    printed.err = testing::internal::GetCapturedStderr();
    printed.out = testing::internal::GetCapturedStdout();
    return printed;
}
