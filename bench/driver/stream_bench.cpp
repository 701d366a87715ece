// The streaming thread's sample work for one request at 192 kHz, 8 inputs and 8 outputs:
// 4 USB frames of 8 packets, 24 frames each (768 frames), copied from the input packets into
// the client's rings and from its rings into the output packets, 32-bit samples in 4-byte
// slots. "RTF" is the real-time factor: processing time / the 4 ms the request carries
// (below 1 is faster than real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "driver/stream/sample_copy.h"

namespace {

using namespace xh::driver;

constexpr uint32_t kRate = 192000;
constexpr uint32_t kChannels = 8;
constexpr uint32_t kPackets = 32;
constexpr uint32_t kFramesPerPacket = kRate / 8000;
constexpr uint32_t kPeriod = 256;
constexpr double kRequestSeconds = double(kPackets * kFramesPerPacket) / kRate;

void BM_RequestCycle192k8x8(benchmark::State& state) {
    const SampleLayout l{0, 4, 4 * kChannels, 4, false, 2 * kPeriod};
    std::vector<uint8_t> input(kPackets * kFramesPerPacket * l.frameBytes, 0x5A);
    std::vector<uint8_t> output(input.size());
    std::vector<uint8_t> inRing(kChannels * 2 * kPeriod * 4), outRing(inRing.size(), 0x33);
    uint64_t position = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint32_t p = 0; p < kPackets; ++p) {
            const uint32_t offset = p * kFramesPerPacket * l.frameBytes;
            for (uint32_t c = 0; c < kChannels; ++c) {
                CopyInputToRing(l, input.data() + offset, kFramesPerPacket, c, inRing.data() + c * 2 * kPeriod * 4,
                                position);
                CopyRingToOutput(l, output.data() + offset, kFramesPerPacket, c,
                                 outRing.data() + c * 2 * kPeriod * 4, position);
            }
            position += kFramesPerPacket;
        }
        benchmark::DoNotOptimize(inRing.data());
        benchmark::DoNotOptimize(output.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // A plain ratio: seconds of processing per second of audio.
    state.counters["RTF"] = elapsed.count() / (double(state.iterations()) * kRequestSeconds);
}
BENCHMARK(BM_RequestCycle192k8x8);

}  // namespace
