// SPDX-License-Identifier: GPL-3.0-or-later
#include "Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace
{
std::uint32_t crcOf (std::string text)
{
    return CalcCrc32 (reinterpret_cast<unsigned char*> (text.data()), (int) text.size());
}
}

TEST (Crc32, PublishedCheckValues)
{
    EXPECT_EQ (crcOf ("123456789"), 0x340BC6D9u);
    EXPECT_EQ (crcOf (""), 0xFFFFFFFFu);
    EXPECT_EQ (CalcCrc32 (nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ (CalcCrc32 (nullptr, -1), 0xFFFFFFFFu) << "a negative length covers no bytes";
}

TEST (Crc32, TableEntries)
{
    const struct { int index; std::uint32_t value; } cases[] = {
        { 0, 0x00000000u }, { 1, 0x77073096u }, { 128, 0xEDB88320u }, { 255, 0x2D02EF8Du },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CRC32_table[(size_t) c.index], c.value) << "entry " << c.index;
}

TEST (Crc32, EqualsPresetThenOneStepPerByte)
{
    std::string text = "The quick brown fox";
    std::uint32_t crc = 0xFFFFFFFFu;

    for (char c : text)
        crc = updateCRC32 (crc, (unsigned char) c);

    EXPECT_EQ (crc, crcOf (text));
}

TEST (Crc32, WholeEqualsExtendedInTwoPiecesAtEverySplit)
{
    const std::string text = "123456789abcdefghij";
    const auto whole = crcOf (text);

    for (size_t split = 0; split <= text.size(); ++split)
    {
        std::uint32_t crc = crcOf (text.substr (0, split));

        for (size_t i = split; i < text.size(); ++i)
            crc = updateCRC32 (crc, (unsigned char) text[i]);

        EXPECT_EQ (crc, whole) << "split at " << split;
    }
}

TEST (Crc32, IsTheComplementOfZlibCrc32)
{
    std::mt19937 random (42);

    for (int trial = 0; trial < 200; ++trial)
    {
        std::vector<unsigned char> data ((size_t) (random() % 5000));
        for (auto& b : data)
            b = (unsigned char) random();

        const auto zlibCrc = (std::uint32_t) crc32 (0L, data.data(), (uInt) data.size());
        ASSERT_EQ (CalcCrc32 (data.data(), (int) data.size()), ~zlibCrc) << "length " << data.size();
    }
}
