// SPDX-License-Identifier: GPL-3.0-or-later
// The 7-to-8 unpacker on arbitrary bytes, as a device's reply or a damaged packet might
// hand it, and the packer on the same bytes taken as plain data.
#include "FuzzCheck.h"

#include "SevenBitCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

constexpr int groupBytes = 7;
constexpr int packedGroupBytes = groupBytes + 1;
constexpr unsigned char firstFlag = 0x40;

// Room for what the unpacker may write, as a caller would size it without trusting the input.
size_t unpackedRoom (size_t count) { return count * 7 / 8 + 8; }

int groupsIn (int packedCount) { return (packedCount + packedGroupBytes - 1) / packedGroupBytes; }

struct Unpacked
{
    Bytes bytes;     // only the written part
    int written = 0;
};

// Unpacks into a buffer filled with filler and checks that nothing past the returned
// count was touched. Run with two fillers, a byte written there cannot match both.
Unpacked unpackChecked (const Bytes& packed, unsigned char filler)
{
    Bytes source = packed;   // the codec takes a non-const source
    Bytes room (unpackedRoom (packed.size()), filler);

    Unpacked result;
    result.written = Convert78 (room.data(), source.data(), static_cast<int> (source.size()));

    FUZZ_CHECK (result.written >= 0);
    FUZZ_CHECK (static_cast<size_t> (result.written) <= room.size());
    FUZZ_CHECK (std::all_of (room.begin() + result.written, room.end(), [filler] (unsigned char b) { return b == filler; }));
    FUZZ_CHECK (source == packed);

    result.bytes.assign (room.begin(), room.begin() + result.written);
    return result;
}

Bytes pack (Bytes plain)
{
    Bytes packed (static_cast<size_t> (PackedLength (static_cast<int> (plain.size()))) + 1, 0xEE);
    const int written = Convert87 (packed.data(), plain.data(), static_cast<int> (plain.size()));

    FUZZ_CHECK (written == PackedLength (static_cast<int> (plain.size())));
    FUZZ_CHECK (packed[static_cast<size_t> (written)] == 0xEE);

    packed.resize (static_cast<size_t> (written));
    return packed;
}

// What Convert87 could have produced: 7-bit bytes only, no group of just a leading byte,
// and a short last group whose leading byte flags none of the bytes it lacks.
bool isCanonicalPacking (const Bytes& packed)
{
    if (std::any_of (packed.begin(), packed.end(), [] (unsigned char b) { return b >= 0x80; }))
        return false;

    const auto count = static_cast<int> (packed.size());

    if (count == 0)
        return true;

    const int lastGroupStart = (groupsIn (count) - 1) * packedGroupBytes;
    const int present = count - lastGroupStart - 1;

    if (present == 0)
        return false;

    for (int j = present; j < groupBytes; ++j)
        if ((packed[static_cast<size_t> (lastGroupStart)] & (firstFlag >> j)) != 0)
            return false;

    return true;
}

void checkUnpacking (const Bytes& input)
{
    const auto first = unpackChecked (input, 0xA5);
    const auto second = unpackChecked (input, 0x5A);

    FUZZ_CHECK (first.written == second.written);
    FUZZ_CHECK (first.bytes == second.bytes);

    // Every group of eight bytes gives one leading byte and up to seven data bytes.
    const auto count = static_cast<int> (input.size());
    FUZZ_CHECK (first.written == count - groupsIn (count));

    // Packing what was unpacked and unpacking again gives the same bytes...
    const auto repacked = pack (first.bytes);
    FUZZ_CHECK (unpackChecked (repacked, 0xA5).bytes == first.bytes);

    // ...and a packing the packer could have made comes back byte for byte.
    if (isCanonicalPacking (input))
        FUZZ_CHECK (repacked == input);
}

void checkPacking (const Bytes& plain)
{
    const auto packed = pack (plain);

    FUZZ_CHECK (std::all_of (packed.begin(), packed.end(), [] (unsigned char b) { return b < 0x80; }));
    FUZZ_CHECK (isCanonicalPacking (packed));
    FUZZ_CHECK (unpackChecked (packed, 0xA5).bytes == plain);
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const Bytes input (data, data + size);

    checkUnpacking (input);
    checkPacking (input);
    return 0;
}
