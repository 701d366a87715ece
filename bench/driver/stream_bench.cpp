// The streaming thread's sample copies for one request, against memcpy of the same bytes in the
// same program, side by side in every iteration (so a loaded machine slows both alike).
//
// Rows: one 4 ms request at 192 kHz, 8 inputs and 8 outputs (4 USB frames of 8 packets, 24
// frames each, 256-frame periods) in every format mode, and the smallest request: 1 ms at
// 44.1 kHz, 2 inputs and 2 outputs, 32-frame periods (8 packets of 5 or 6 frames). Each packet
// is copied from the input packets into the client's rings and from its rings into the output
// packets, as the streaming thread does it: the request's packets and all their channels in one
// call per direction. Input packets sit in fixed slots one frame larger than the largest packet
// (as in an input request); output packets lie back to back (as in an output request).
//
// The reference moves the same number of bytes (the client's samples of each packet, both
// directions) with one memcpy per packet and direction: the smallest unit the thread gets.
// Short requests repeat inside a timed section, so that the clock's own cost stays small.
// "ratio" is copy time / reference time (minimum over the iterations of a repetition), with
// its "target"; "whole" is copy time / one memcpy per direction of the whole request (shown,
// no target). The program ends with a table of every row's ratio (median and minimum over
// the repetitions) against its target. Run with --benchmark_repetitions=N on a quiet core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/stream/sample_copy.h"

namespace {

using namespace xh::driver;
using Clock = std::chrono::steady_clock;

struct Row {
    const char* name;
    uint32_t mode, subslot, width;
    bool deviceFormat;
    uint32_t rate, channels, period;
    double target;
};

// PCM at most 2x, DSD at most 3x; the smallest request at most 3x.
const Row kRows[] = {
    {"192k8x8/pcm32", 0, 4, 4, true, 192000, 8, 256, 2.0},
    {"192k8x8/pcm24in32", 0, 3, 4, false, 192000, 8, 256, 2.0},
    {"192k8x8/pcm16in32", 0, 2, 4, false, 192000, 8, 256, 2.0},
    {"192k8x8/dsd-over-pcm", 1, 4, 2, false, 192000, 8, 256, 3.0},
    {"192k8x8/dsd-over-pcm-double", 2, 4, 4, false, 192000, 8, 256, 3.0},
    {"192k8x8/native-dsd", 3, 4, 4, false, 192000, 8, 256, 3.0},
    {"192k8x8/dsd-interface", 256, 4, 4, false, 192000, 8, 256, 3.0},
    {"44k2x2/pcm32", 0, 4, 4, true, 44100, 2, 32, 3.0},
};

constexpr uint32_t kPacketsPerSecond = 8000;  // high speed

// Frames of each packet of one request: 4 ms at 192 kHz, 1 ms (the smallest) at 44.1 kHz.
std::vector<uint32_t> requestPackets(uint32_t rate) {
    const uint32_t packets = rate == 192000 ? 32 : 8;
    std::vector<uint32_t> frames(packets);
    for (uint32_t k = 0; k < packets; ++k)
        frames[k] = uint32_t(uint64_t(k + 1) * rate / kPacketsPerSecond - uint64_t(k) * rate / kPacketsPerSecond);
    return frames;
}

std::map<std::string, std::vector<double>> g_ratios;

void BM_RequestCopies(benchmark::State& state, const Row& row) {
    const uint32_t slots = row.mode == 2 ? 2 : 1;
    SampleLayout l{row.mode, row.subslot, row.channels * slots * row.subslot, row.width, row.deviceFormat,
                   2 * row.period};
    const std::vector<uint32_t> packets = requestPackets(row.rate);
    uint32_t frames = 0;
    for (uint32_t f : packets) frames += f;
    const size_t sampleBytes = row.width;  // client bytes of a sample: what the copies move
    // Room for the reference's bytes where client samples are wider than device slots.
    const size_t packetBytes = size_t(frames) * std::max<size_t>(l.frameBytes, row.channels * sampleBytes);
    const uint32_t largest = *std::max_element(packets.begin(), packets.end());
    const size_t slotBytes = size_t(largest + 1) * std::max<size_t>(l.frameBytes, row.channels * sampleBytes);
    std::vector<uint8_t> input(std::max(packetBytes, packets.size() * slotBytes), 0x5A), output(packetBytes, 0);
    std::vector<PacketSpan> inSpans, outSpans;
    for (size_t k = 0, at = 0; k < packets.size(); ++k) {
        inSpans.push_back({input.data() + k * slotBytes, packets[k]});
        outSpans.push_back({output.data() + at, packets[k]});
        at += size_t(packets[k]) * l.frameBytes;
    }
    const size_t ringBytes = size_t(l.ringFrames) * l.width;
    std::vector<uint8_t> inRings(row.channels * ringBytes), outRings(inRings.size(), 0x33);
    std::vector<RingChannel> in(row.channels), out(row.channels);
    for (uint32_t c = 0; c < row.channels; ++c) {
        in[c] = {c, inRings.data() + c * ringBytes, 0};
        out[c] = {c, outRings.data() + c * ringBytes, 0};
    }
    const size_t requestBytes = size_t(frames) * row.channels * sampleBytes;
    std::vector<uint8_t> flatIn(requestBytes), flatOut(requestBytes, 0x33);
    // Requests per timed section: enough that the clock's own cost is lost in it.
    const uint32_t repeats = std::max<uint32_t>(1, 16 * 1024 / uint32_t(requestBytes));
    uint64_t position = 0;
    double bestCopy = 1e300, bestPacketMemcpy = 1e300, bestWholeMemcpy = 1e300;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (uint32_t r = 0; r < repeats; ++r) {
            for (uint32_t c = 0; c < row.channels; ++c) in[c].position = out[c].position = position;
            CopyInputToRings(l, inSpans.data(), uint32_t(inSpans.size()), in.data(), row.channels);
            CopyRingsToOutput(l, outSpans.data(), uint32_t(outSpans.size()), out.data(), row.channels);
            position += frames;
        }
        benchmark::DoNotOptimize(inRings.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const Clock::time_point t1 = Clock::now();
        for (uint32_t r = 0; r < repeats; ++r) {
            size_t at = 0, flat = 0;
            for (size_t k = 0; k < packets.size(); ++k) {
                const size_t bytes = size_t(packets[k]) * row.channels * sampleBytes;
                std::memcpy(flatIn.data() + flat, input.data() + k * slotBytes, bytes);
                std::memcpy(output.data() + at, flatOut.data() + flat, bytes);
                at += size_t(packets[k]) * l.frameBytes;
                flat += bytes;
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(flatIn.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const Clock::time_point t2 = Clock::now();
        for (uint32_t r = 0; r < repeats; ++r) {
            std::memcpy(flatIn.data(), input.data(), requestBytes);
            std::memcpy(output.data(), flatOut.data(), requestBytes);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(flatIn.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const Clock::time_point t3 = Clock::now();
        bestCopy = std::min(bestCopy, std::chrono::duration<double, std::nano>(t1 - t0).count());
        bestPacketMemcpy = std::min(bestPacketMemcpy, std::chrono::duration<double, std::nano>(t2 - t1).count());
        bestWholeMemcpy = std::min(bestWholeMemcpy, std::chrono::duration<double, std::nano>(t3 - t2).count());
    }
    const double ratio = bestCopy / bestPacketMemcpy;
    state.counters["copy_ns"] = bestCopy / repeats;  // per request
    state.counters["memcpy_ns"] = bestPacketMemcpy / repeats;
    state.counters["ratio"] = ratio;
    state.counters["target"] = row.target;
    state.counters["whole"] = bestCopy / bestWholeMemcpy;
    // Seconds of copying per second of audio, at the best iteration.
    state.counters["RTF"] = bestCopy / repeats * 1e-9 / (double(frames) / row.rate);
    g_ratios[row.name].push_back(ratio);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Row& row : kRows)
        benchmark::RegisterBenchmark((std::string("BM_RequestCopies/") + row.name).c_str(),
                                     [&row](benchmark::State& s) { BM_RequestCopies(s, row); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-30s %8s %8s %8s\n", "copies / memcpy", "median", "min", "target");
    for (const Row& row : kRows) {
        auto found = g_ratios.find(row.name);
        if (found == g_ratios.end()) continue;
        std::vector<double> r = found->second;
        std::sort(r.begin(), r.end());
        const double median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
        std::printf("%-30s %8.2f %8.2f %7.1fx %s\n", row.name, median, r.front(), row.target,
                    median <= row.target ? "met" : "MISSED");
    }
    return 0;
}
