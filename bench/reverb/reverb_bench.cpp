// Cost of the reverb program per frame at the standard rates, with delays laid out over the
// ring the way the calculator spreads them (regions of 100, 300, 600 and 650 ms scaled to
// the rate), so memory traffic grows with the rate as it does in the plug-in.
//
// Reports s_per_frame, seconds of processing per stereo frame, and in the label the real-time
// factor: processing time over the duration of the audio processed (below 1 is faster than
// real time; 0.01 is one hundredth of a core). The plug-in core runs at 48 kHz, stereo, in
// 64-frame blocks, the way a host drives it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "dsp/zvubuffer.h"
#include "effect_rig.h"
#include "old/zoldeffect.h"
#include "sreverb_core.h"
#include "xhreverb/coef_functions.h"
#include "xhreverb/render.h"
#include "xhreverb/emu_sreverb.h"

namespace {

using xhreverb::CEmuSReverb;
using xhreverb::ScaleDelayForSampleRate;

constexpr int32_t kBlockFrames = 512;

void Configure(CEmuSReverb& m, uint32_t rate) {
    m.SetSampleRate(rate);
    uint32_t x = 2024;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    for (uint16_t k = 0; k < CEmuSReverb::kCoefficientCount; ++k) {
        const float value = static_cast<float>(static_cast<int32_t>(next() % 8192) - 4096) / 16384.0f;
        m.WriteCoefficients(1, nullptr, &value, &k);
    }
    // 18 delay stages in regions of 100 and 300 ms, then early and tap groups.
    const auto r100 = static_cast<int32_t>(ScaleDelayForSampleRate(rate, 10000));
    const auto r300 = static_cast<int32_t>(ScaleDelayForSampleRate(rate, 30000));
    const uint16_t stages[18][2] = {{0, 1},   {2, 3},   {4, 5},   {12, 13}, {16, 17}, {20, 21},
                                    {22, 23}, {24, 25}, {26, 27}, {6, 7},   {8, 9},   {10, 11},
                                    {14, 15}, {18, 19}, {28, 29}, {30, 31}, {32, 33}, {34, 35}};
    int32_t start = 0;
    for (int s = 0; s < 18; ++s) {
        const int32_t region = (s < 5 || (s >= 9 && s < 14)) ? r100 : r300;
        const int32_t write = start;
        const int32_t read = start + static_cast<int32_t>(next() % static_cast<uint32_t>(region - 1)) + 1;
        m.WriteAddressRegisters(1, &write, &stages[s][0]);
        m.WriteAddressRegisters(1, &read, &stages[s][1]);
        start += region;
    }
    const int32_t spans[] = {static_cast<int32_t>(ScaleDelayForSampleRate(rate, 60000)),
                             static_cast<int32_t>(ScaleDelayForSampleRate(rate, 65000))};
    for (uint16_t k = 36; k < CEmuSReverb::kAddressCount; ++k) {
        const int32_t value = start + static_cast<int32_t>(next() % static_cast<uint32_t>(spans[k % 2]));
        m.WriteAddressRegisters(1, &value, &k);
    }
}

// s_per_frame: frames per second of processing, inverted, so it prints as seconds per frame.
// The real-time factor is dimensionless and goes into the label: processing seconds over
// audio seconds, from the loop's own wall time.
void SetCounters(benchmark::State& state, double frames, double rate, double seconds) {
    state.counters["s_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double rtf = frames > 0 ? seconds / (frames / rate) : 0.0;
    char label[64];
    std::snprintf(label, sizeof label, "rtf %.5f (%.3f%% of a core)", rtf, rtf * 100.0);
    state.SetLabel(label);
}

void BM_ReverbProgram(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    CEmuSReverb machine;
    Configure(machine, rate);
    std::vector<double> in(2 * kBlockFrames), out(2 * kBlockFrames);
    uint32_t x = 1;
    for (double& v : in) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<double>(static_cast<int32_t>(x >> 8) - (1 << 23)) / (1 << 23) * 0.5;
    }
    // Fill the delays once so the measured blocks touch warm data in steady state.
    for (uint32_t done = 0; done < rate; done += kBlockFrames) {
        machine.Process(in.data(), out.data(), kBlockFrames);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        machine.Process(in.data(), out.data(), kBlockFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    SetCounters(state, static_cast<double>(state.iterations()) * kBlockFrames, rate, elapsed.count());
}

BENCHMARK(BM_ReverbProgram)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// The plug-in core with the Hall program: calculator, program, bypass mix and meters.
void BM_ReverbCore(benchmark::State& state) {
    constexpr int32_t kFrames = 64;
    constexpr double kRate = 48000.0;
    xhbench::QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(2, 0.0f));
    {
        sreverb::CSReverb core(&effect, xhreverb::kReverbHall);
        core.SetSampleRate(kRate);
        core.SetBlockSize(kFrames);
        const xhreverb::ReverbValues& program = xhreverb::FactoryProgram(xhreverb::kReverbHall).values;
        for (int32_t i = 0; i < 11; ++i) core.SetParameter(i, program[size_t(i)]);
        core.DoActivate();
        xhbench::StereoBlock io(kFrames);
        auto& in = io.in;
        uint32_t x = 3;
        for (auto& c : in)
            for (float& v : c) {
                x = x * 1664525u + 1013904223u;
                v = static_cast<float>(static_cast<int32_t>(x >> 8) - (1 << 23)) / float(1 << 24);
            }
        WMQ_ProcessData& data = io.data;
        for (int i = 0; i < 48000 / kFrames; ++i) core.Process(data);  // a second to warm the delays
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            core.Process(data);
            benchmark::DoNotOptimize(io.out[0].data());
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        SetCounters(state, static_cast<double>(state.iterations()) * kFrames, kRate, elapsed.count());
    }
    effect.SetVuBuffer(nullptr);
}

BENCHMARK(BM_ReverbCore)->Unit(benchmark::kMicrosecond);

}  // namespace
