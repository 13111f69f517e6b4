// SPDX-License-Identifier: GPL-3.0-or-later
// What building one data packet costs: the 8-to-7 packing, the CRC and the whole body,
// each next to a plain copy of the same 4096 bytes, and our CRC next to zlib's. The
// emulated device's check of a packet is timed too, as it sits inside every exchange
// that the update timings measure.
#include "CodecBenchmarks.h"

#include "Crc32.h"
#include "DeviceFirmData.h"
#include "PacketDecoder.h"
#include "SevenBitCodec.h"
#include "UpdateMessages.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
// Times a handful of operations on the same 4096 bytes of the firmware image and turns the medians
// into table rows. Each operation is a function whose state loop is the only part timed;
// addCodecResults registers them, runs them with MedianCollector as the reporter, then looks the
// medians up by name. Registration has to come before the run, and the ratios to memcpy and zlib
// are worked out only once no median is missing.
constexpr int packetBytes = 4096;
constexpr int secondPacket = packetBytes;   // past the image's readable marker: bytes of every value
constexpr int modelId = 0x4B;
// The text of the memcpy row spells out this count, so the two change together.
constexpr int repetitions = 7;

// These names are also the keys of medianNs: a benchmark registered under another text than the
// one looked up ends as a "no result" row.
const char* const memcpyName = "memcpy";
const char* const packName = "Convert87";
const char* const crcName = "CalcCrc32";
const char* const zlibName = "zlib crc32";
const char* const bodyName = "BuildCodePacketBody";
const char* const decodeName = "PacketDecoder::decode";

unsigned char* packetSource()
{
    // The codec takes a non-const source but only reads it.
    return const_cast<unsigned char*> (DeviceFirmData::orbekap_bin + secondPacket);
}

std::vector<unsigned char> destination()
{
    // The two extra bytes are room for the F0 and F7 that framedPacket puts round the body.
    return std::vector<unsigned char> (static_cast<size_t> (CodePacketBodyLength (packetBytes)) + 2);
}

void copyPacket (benchmark::State& state)
{
    // Allocated once, outside the loop, so that the timing holds no allocation.
    auto out = destination();

    for (auto _ : state)
    {
        std::memcpy (out.data(), packetSource(), packetBytes);
        // Nothing reads the copy, so without this and the clobber the compiler could drop the
        // memcpy and time an empty loop.
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
}

void packPacket (benchmark::State& state)
{
    auto out = destination();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (Convert87 (out.data(), packetSource(), packetBytes));
        benchmark::ClobberMemory();
    }
}

void ourCrc (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (CalcCrc32 (packetSource(), packetBytes));
}

void zlibCrc (benchmark::State& state)
{
    // 0 is the value zlib starts a new checksum from, so no iteration carries on from the one
    // before.
    for (auto _ : state)
        benchmark::DoNotOptimize (crc32 (0L, packetSource(), packetBytes));
}

void buildBody (benchmark::State& state)
{
    auto out = destination();
    // Read before the loop, to keep the construction of DeviceFirmData out of the timing.
    const auto romAddress = static_cast<std::uint32_t> (DeviceFirmData().getRomDataAddress());

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (BuildCodePacketBody (out.data(), DeviceFirmData::orbekap_bin, romAddress,
                                                       romAddress + secondPacket, packetBytes, modelId));
        benchmark::ClobberMemory();
    }
}

std::vector<std::uint8_t> framedPacket()
{
    auto message = destination();
    const auto romAddress = static_cast<std::uint32_t> (DeviceFirmData().getRomDataAddress());
    message.front() = 0xF0;
    // The body starts at index 1, so a body of 10 bytes would fill 1 to 10 and F7 would go to 11.
    // The vector is not trimmed: F7 is its last byte only if the returned length equals
    // CodePacketBodyLength.
    const int length = BuildCodePacketBody (message.data() + 1, DeviceFirmData::orbekap_bin, romAddress,
                                            romAddress + secondPacket, packetBytes, modelId);
    message[static_cast<size_t> (length) + 1] = 0xF7;
    return message;
}

void decodePacket (benchmark::State& state)
{
    const PacketDecoder decoder (modelId);
    const auto message = framedPacket();

    for (auto _ : state)
        benchmark::DoNotOptimize (decoder.decode (message.data(), message.size()));
}

/** Keeps the median time per iteration of every benchmark, in nanoseconds, and prints nothing. */
class MedianCollector final : public benchmark::BenchmarkReporter
{
public:
    // Returning false here would make the library skip the benchmarks.
    bool ReportContext (const Context&) override { return true; }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            // Of the aggregates (mean, median, standard deviation and so on) only the median is
            // kept.
            if (run.error_occurred)
                failures.push_back (run.run_name.function_name + ": " + run.error_message);
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medianNs[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> medianNs;
    std::vector<std::string> failures;
};

void registerBenchmark (const char* name, void (*function) (benchmark::State&))
{
    // GetAdjustedRealTime answers in the unit set here, so another unit would falsify medianNs and
    // the 20000.0 limit.
    benchmark::RegisterBenchmark (name, function)
        ->Unit (benchmark::kNanosecond)
        ->Repetitions (repetitions)
        ->ReportAggregatesOnly (true);
}

std::string microseconds (double ns) { return formatted ("%.2f µs", ns / 1000.0); }
std::string times (double ratio)     { return formatted ("%.1f×", ratio); }
}

CodecTimings addCodecResults (ResultTable& table)
{
    registerBenchmark (memcpyName, copyPacket);
    registerBenchmark (packName, packPacket);
    registerBenchmark (crcName, ourCrc);
    registerBenchmark (zlibName, zlibCrc);
    registerBenchmark (bodyName, buildBody);
    registerBenchmark (decodeName, decodePacket);

    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks (&collector);

    for (const auto& failure : collector.failures)
        table.addFailure ("Google Benchmark", failure);

    auto& ns = collector.medianNs;

    // Checked first because operator[] on the map would insert 0 for a missing name, and the
    // ratios would divide by it. The first gap ends the function before any figure is added.
    for (const auto* name : { memcpyName, packName, crcName, zlibName, bodyName, decodeName })
    {
        if (ns.count (name) == 0)
        {
            table.addFailure (name, "no result (filtered out with --benchmark_filter?)");
            return {};
        }
    }

    const double copyNs = ns[memcpyName];
    // With memcpy at 100 ns and Convert87 at 2500 ns this gives "25.0× memcpy".
    const auto perCopy = [&] (const char* name) { return times (ns[name] / copyNs) + " memcpy"; };

    table.addFigure ("memcpy, 4096 bytes (median of 7 runs)", formatted ("%.0f ns", copyNs));
    table.addFigure ("Convert87, 4096 bytes", microseconds (ns[packName]) + ", " + perCopy (packName));
    table.addFigure ("CalcCrc32, 4096 bytes", microseconds (ns[crcName]) + ", " + perCopy (crcName) + ", "
                                                  + times (ns[crcName] / ns[zlibName]) + " zlib crc32");
    table.addFigure ("zlib crc32, 4096 bytes", microseconds (ns[zlibName]) + ", " + perCopy (zlibName));
    // The goal is tested on the unrounded nanoseconds: 20004 ns prints as 20.00 µs and still
    // misses it.
    table.addAgainstGoal ("Packet body of 4096 bytes (BuildCodePacketBody)",
                          microseconds (ns[bodyName]) + ", " + perCopy (bodyName),
                          "≤ 20 µs", ns[bodyName] <= 20000.0);
    table.addFigure ("Emulated device's check of that packet (bitwise CRC, in every exchange below)",
                     microseconds (ns[decodeName]));

    // addWaitingCpuResults takes 80 of these checks off the transfer thread's CPU time; at 50000
    // ns each that is 4 ms per update.
    return { ns[decodeName] };
}
