// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus in fuzz/corpus: real messages of an update, made by the same
// code that makes them in the updater and the emulated device, each behind the first
// byte that tells its fuzz target how to read it.
//   q5v_fuzz_seeds <firmware image> <corpus folder>
#include "DeviceReplies.h"
#include "SevenBitCodec.h"
#include "UpdateMessages.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t firstAddress = 0xA0000;
constexpr int fullPacket = 4096;
constexpr int shortPacket = 13;          // one full packing group and a short one
constexpr std::size_t randomPart = 4096; // the image's bytes from here on are random

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes framed (const Bytes& body)
{
    return Bytes { 0xF0 } + body + Bytes { 0xF7 };
}

Bytes request (const unsigned char* requestTemplate)
{
    Bytes body (requestBodyLength);
    BuildDeviceRequest (body.data(), requestTemplate, deviceModelId);
    return framed (body);
}

Bytes packet (const Bytes& image, std::size_t offset, int size)
{
    Bytes body (static_cast<std::size_t> (CodePacketBodyLength (size)));
    BuildCodePacketBody (body.data(), image.data(), firstAddress - static_cast<std::uint32_t> (offset),
                         firstAddress, size, deviceModelId);
    return framed (body);
}

Bytes packed (const Bytes& image, std::size_t offset, int size)
{
    Bytes plain (image.begin() + static_cast<std::ptrdiff_t> (offset),
                 image.begin() + static_cast<std::ptrdiff_t> (offset) + size);
    Bytes out (static_cast<std::size_t> (PackedLength (size)));
    Convert87 (out.data(), plain.data(), size);
    return out;
}

ScriptedAnswer resultCode (int code)
{
    ScriptedAnswer answer;
    answer.code = code;
    return answer;
}

ScriptedAnswer identity (int model)
{
    ScriptedAnswer answer;
    answer.model = model;
    return answer;
}

bool write (const std::string& folder, const std::string& target, const std::string& name, const Bytes& bytes)
{
    const auto path = folder + "/" + target + "/" + name;
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));

    if (! out)
        std::cerr << "cannot write " << path << " (does the folder exist?)\n";

    return static_cast<bool> (out);
}

// The first byte: the phase plus one, and 0x08 to have the target put F0 in front.
bool writeReplySeeds (const std::string& folder)
{
    const std::string target = "fuzz_reply_reading";
    const auto phase = [] (int p) { return Bytes { static_cast<std::uint8_t> (p + 1) }; };
    const auto framedByTarget = [] (int p) { return Bytes { static_cast<std::uint8_t> (0x08 | (p + 1)) }; };
    const auto withoutStart = [] (Bytes m) { return Bytes (m.begin() + 1, m.end()); };

    bool ok = true;
    ok &= write (folder, target, "identity-reply", phase (0) + replyFor (DeviceStep::Identify, {}));
    ok &= write (folder, target, "identity-reply-another-model", phase (0) + replyFor (DeviceStep::Identify, identity (0x4C)));
    ok &= write (folder, target, "version-up-accepted", phase (1) + replyFor (DeviceStep::VersionUp, resultCode (0x00)));
    ok &= write (folder, target, "version-up-refused-0b", phase (1) + replyFor (DeviceStep::VersionUp, resultCode (0x0B)));
    ok &= write (folder, target, "packet-accepted", phase (2) + replyFor (DeviceStep::Packet, resultCode (0x00)));
    ok &= write (folder, target, "packet-refused-ff", phase (2) + replyFor (DeviceStep::Packet, resultCode (0xFF)));
    ok &= write (folder, target, "processed-accepted", phase (3) + replyFor (DeviceStep::Processed, resultCode (0x00)));
    ok &= write (folder, target, "packet-reply-cut-short", phase (2) + truncatedReplyFor (DeviceStep::Packet));
    ok &= write (folder, target, "note-on", phase (1) + Bytes { 0x90, 0x3C, 0x64 });
    ok &= write (folder, target, "framed-by-target", framedByTarget (2) + withoutStart (replyFor (DeviceStep::Packet, {})));
    return ok;
}

bool writeCodecSeeds (const std::string& folder, const Bytes& image)
{
    const std::string target = "fuzz_convert78";

    bool ok = true;
    ok &= write (folder, target, "packed-13", packed (image, randomPart, shortPacket));
    ok &= write (folder, target, "packed-every-byte-value", packed (image, 59, 256));
    ok &= write (folder, target, "packed-512", packed (image, randomPart, 512));
    return ok;
}

// The first byte: the mode bits the target documents at its top.
bool writePacketSeeds (const std::string& folder, const Bytes& image)
{
    const std::string target = "fuzz_packet_decoder";
    const Bytes stream { 0x00 }, withHeader { 0x01 }, built { 0x02 }, builtDamaged { 0x06 }, noisy { 0x08 }, slow { 0x10 };

    const auto full = packet (image, 0, fullPacket);
    const auto small = packet (image, randomPart, shortPacket);
    const Bytes smallPayload (image.begin() + randomPart, image.begin() + randomPart + shortPacket);
    const Bytes smallWithoutHeader (small.begin() + 5, small.end());

    bool ok = true;
    ok &= write (folder, target, "packet-4096", stream + full);
    ok &= write (folder, target, "packet-13", stream + small);
    ok &= write (folder, target, "update-of-one-packet",
                 stream + request (exd_id) + request (exd_versionup) + small + request (exd_processed));
    ok &= write (folder, target, "packet-13-after-header", withHeader + smallWithoutHeader);
    ok &= write (folder, target, "built-13", built + Bytes { 0x00, 0x00, 0x00, 0x00 } + smallPayload);
    ok &= write (folder, target, "built-13-damaged", builtDamaged + Bytes { 0x00, 0x10, 0x00, 0x01 } + smallPayload);
    ok &= write (folder, target, "packet-13-noisy", noisy + request (exd_versionup) + small);
    ok &= write (folder, target, "packet-13-slow", slow + request (exd_versionup) + small);
    return ok;
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <firmware image> <corpus folder>\n";
        return 2;
    }

    std::ifstream in (argv[1], std::ios::binary);
    const Bytes image ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (image.size() < randomPart + fullPacket)
    {
        std::cerr << argv[1] << ": too short for the seeds\n";
        return 1;
    }

    const std::string folder = argv[2];
    // Every set is written even when one fails, so that one run names every problem.
    const bool repliesWritten = writeReplySeeds (folder);
    const bool codecWritten = writeCodecSeeds (folder, image);
    const bool packetsWritten = writePacketSeeds (folder, image);
    return repliesWritten && codecWritten && packetsWritten ? 0 : 1;
}
