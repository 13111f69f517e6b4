// SPDX-License-Identifier: GPL-3.0-or-later
// What q5v-updater answers on its command line, before any window; tests/app/app-test.sh
// runs the built program for what needs it (no display, no window opened).
#include "../../app/CommandLine.h"
#include "../../updater/WhereToReadMore.h"
#include "../support/PrintedText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Answer
{
    CommandLineOutcome outcome = CommandLineOutcome::openWindow;
    PrintedText printed;
};

Answer answerTo (std::vector<const char*> arguments)
{
    arguments.insert (arguments.begin(), "q5v-updater");
    Answer answer;
    answer.printed = printedBy ([&]
    {
        answer.outcome = answerCommandLine ("q5v-updater", static_cast<int> (arguments.size()), arguments.data());
    });
    return answer;
}

std::string wordsOf (const std::vector<const char*>& arguments)
{
    std::string words;

    for (const auto* argument : arguments)
        words += std::string (words.empty() ? "" : " ") + argument;

    return words;
}

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream (text);

    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);

    return lines;
}

std::vector<unsigned char> bytesOf (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// The line about the image, worked out from the image file itself: zlib's CRC-32, and
// whether the file is the repository's placeholder.
std::string imageLine()
{
    const auto image = bytesOf (Q5V_FIRMWARE_IMAGE_PATH);
    char crc[16];
    std::snprintf (crc, sizeof (crc), "0x%08lx", crc32 (0, image.data(), static_cast<uInt> (image.size())));
    const bool placeholder = image == bytesOf (Q5V_PLACEHOLDER_IMAGE_PATH);

    return "Built-in firmware image: " + std::to_string (image.size()) + " bytes, CRC-32 " + crc + ", "
         + (placeholder ? "the repository's placeholder, not firmware: this build updates only the Q5v emulator"
                        : "not the placeholder");
}
}

TEST (UpdaterCommandLine, HelpAndVersionSayWhatTheProgramHoldsWhereverTheyStand)
{
    ASSERT_EQ (bytesOf (Q5V_FIRMWARE_IMAGE_PATH).size(), 327680u) << Q5V_FIRMWARE_IMAGE_PATH;
    const auto expectedImageLine = imageLine();

    for (const auto& arguments : std::vector<std::vector<const char*>> {
             { "--help" }, { "--version" }, { "--image", "x.bin", "--help" }, { "-x", "--version" } })
    {
        SCOPED_TRACE (wordsOf (arguments));
        const auto answer = answerTo (arguments);
        EXPECT_EQ (answer.outcome, CommandLineOutcome::exitNow);
        EXPECT_EQ (answer.printed.err, "");

        const auto lines = linesOf (answer.printed.out);
        ASSERT_GE (lines.size(), 3u) << answer.printed.out;
        EXPECT_TRUE (std::regex_match (lines[0], std::regex (R"(q5v-updater [0-9]+(\.[0-9]+)*: Q5v System 1\.20 Updater)")))
            << lines[0];
        EXPECT_EQ (lines[1], expectedImageLine);
        // Where someone who installed the program reads more; the package test checks that the
        // package holds the file named.
        EXPECT_NE (answer.printed.out.find (InstalledReadme().toStdString()), std::string::npos) << answer.printed.out;
       #if ! JUCE_WINDOWS
        EXPECT_NE (answer.printed.out.find ("q5v-updater(1)"), std::string::npos) << answer.printed.out;
       #endif
    }
}

TEST (UpdaterCommandLine, OtherArgumentsAreSaidOnceToBeIgnored)
{
    // Not a source tree's script: someone who installed the program has none, but has the README.
    const std::string ignored = "q5v-updater: takes no arguments and ignores them; the firmware image is built in"
                                " (the README, " + InstalledReadme().toStdString() + ", says how to build the updater"
                                " with another)\n";

    for (const auto& arguments : std::vector<std::vector<const char*>> {
             { "--image", "some file.bin", "-x" }, { "firmware.bin" }, { "--helpful" }, { "--version=2" } })
    {
        SCOPED_TRACE (wordsOf (arguments));
        const auto answer = answerTo (arguments);
        EXPECT_EQ (answer.outcome, CommandLineOutcome::openWindow);
        EXPECT_EQ (answer.printed.err, ignored);
        EXPECT_EQ (answer.printed.out, "");
    }

    const auto plain = answerTo ({});
    EXPECT_EQ (plain.outcome, CommandLineOutcome::openWindow);
    EXPECT_EQ (plain.printed.out + plain.printed.err, "") << "without arguments it says nothing";
}
