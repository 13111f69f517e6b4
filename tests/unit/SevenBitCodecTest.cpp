// SPDX-License-Identifier: GPL-3.0-or-later
#include "SevenBitCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Bytes = std::vector<unsigned char>;

TEST (SevenBitCodec, PackedLengthIsCountPlusOneLeadingBytePerGroup)
{
    const struct { int count; int packed; } cases[] = {
        { 0, 0 }, { 1, 2 }, { 7, 8 }, { 8, 10 }, { 13, 15 }, { 4096, 4682 }, { -5, 0 },
    };

    for (const auto& c : cases)
    {
        Bytes src ((size_t) std::max (c.count, 0), 0xAA), dst ((size_t) c.packed + 8, 0xEE);
        EXPECT_EQ (Convert87 (dst.data(), src.data(), c.count), c.packed) << "count " << c.count;
        EXPECT_EQ (PackedLength (c.count), c.packed) << "count " << c.count;
        EXPECT_EQ (dst[(size_t) c.packed], 0xEE) << "wrote past the packed length for count " << c.count;
    }
}

TEST (SevenBitCodec, PublishedVectorsPackAndUnpack)
{
    const struct { Bytes plain; Bytes packed; } cases[] = {
        { { 0x81, 0x02, 0xFF, 0x7F, 0x80, 0x00, 0x01, 0xC3 },
          { 0x54, 0x01, 0x02, 0x7F, 0x7F, 0x00, 0x00, 0x01, 0x40, 0x43 } },
        // 13 bytes: a full group, then a last group of 6 whose leading byte has bit 0x01 clear.
        { { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
          { 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F } },
    };

    for (const auto& c : cases)
    {
        Bytes plain = c.plain, packed (c.packed.size()), unpacked (c.plain.size() + 7);

        ASSERT_EQ (Convert87 (packed.data(), plain.data(), (int) plain.size()), (int) c.packed.size());
        EXPECT_EQ (packed, c.packed);

        Bytes packedCopy = c.packed;
        ASSERT_EQ (Convert78 (unpacked.data(), packedCopy.data(), (int) packedCopy.size()), (int) c.plain.size());
        unpacked.resize (c.plain.size());
        EXPECT_EQ (unpacked, c.plain);
    }
}

TEST (SevenBitCodec, RoundTripRestoresEveryLengthUpTo64AndStaysSevenBit)
{
    std::mt19937 random (1234);

    for (int count = 0; count <= 64; ++count)
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            Bytes plain ((size_t) count);
            for (auto& b : plain)
                b = (unsigned char) random();

            Bytes packed ((size_t) PackedLength (count));
            const int n = Convert87 (packed.data(), plain.data(), count);
            ASSERT_EQ (n, PackedLength (count));

            for (auto b : packed)
                ASSERT_LT (b, 0x80) << "count " << count;

            Bytes unpacked ((size_t) count + 7);
            ASSERT_EQ (Convert78 (unpacked.data(), packed.data(), n), count);
            unpacked.resize ((size_t) count);
            ASSERT_EQ (unpacked, plain) << "count " << count;
        }
    }
}

TEST (SevenBitCodec, LoneLeadingByteUnpacksToNothing)
{
    Bytes packed { 0x40, 0x01, 0x7F }, out (16, 0xEE);
    EXPECT_EQ (Convert78 (out.data(), packed.data(), 1), 0);
    EXPECT_EQ (out[0], 0xEE);
    EXPECT_EQ (Convert78 (out.data(), packed.data(), 0), 0);
}

TEST (SevenBitCodec, GroupsAreLeastSignificantFirst)
{
    const struct { std::uint32_t value; int groups; Bytes expected; } cases[] = {
        { 0xA0000, 5, { 0x00, 0x00, 0x28, 0x00, 0x00 } },
        { 0xA1000, 5, { 0x00, 0x20, 0x28, 0x00, 0x00 } },
        { 0xEF000, 5, { 0x00, 0x60, 0x3B, 0x00, 0x00 } },
        { 0x340BC6D9, 5, { 0x59, 0x0D, 0x2F, 0x20, 0x03 } },
        { 0xFFFFFFFF, 5, { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F } },
        { 4096, 2, { 0x00, 0x20 } },
        { 16383, 2, { 0x7F, 0x7F } },
    };

    for (const auto& c : cases)
    {
        Bytes out ((size_t) c.groups);
        Write7BitGroups (out.data(), c.value, c.groups);
        EXPECT_EQ (out, c.expected) << std::hex << c.value;
    }
}
