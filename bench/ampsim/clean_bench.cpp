// Cost of the CLEAN plug-in core at 48 kHz, stereo, 64-frame blocks: steady, with the chorus
// in vibrato, and with a knob change before every block (new designs and 24 smoothers
// moving). The label gives the real-time factor (goal below 0.01); allocs counts heap
// allocations seen inside Process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "dsp/zvubuffer.h"
#include "alloc_counter.h"
#include "effect_rig.h"
#include "old/zoldeffect.h"
#include "realtime_factor.h"
#include "tubeline_core.h"

namespace {

using xhbench::gAllocations;
using xhbench::tCounting;

constexpr double kRate = 48000;
constexpr int32_t kFrames = 64;

enum class Load { kSteady, kVibrato, kKnobEveryBlock };

void Clean(benchmark::State& state, Load load) {
    xhbench::QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(4, 0.0f));
    {
        ampsim::TubelineClean core(&effect);
        const float init[] = {19, 40, 40, 50, 61, 30, 64, 50, 1, 50, 50, 0};
        for (int32_t i = 0; i < 12; ++i) core.SetParameter(i, init[i]);
        if (load == Load::kVibrato) core.SetParameter(8, 2);
        core.SetSampleRate(kRate);
        core.DoActivate();

        xhbench::StereoBlock io(kFrames);
        auto& in = io.in;
        // Made before the clock starts.
        const std::vector<float> tone = xhbench::ToneSecond(kRate);
        std::size_t at = 0;
        int64_t block = 0;
        gAllocations = 0;
        const xhbench::RealTimeFactor rtf;
        for (auto _ : state) {
            for (int32_t s = 0; s < kFrames; ++s) {
                in[0][std::size_t(s)] = in[1][std::size_t(s)] = tone[at];
                if (++at == tone.size()) at = 0;
            }
            if (load == Load::kKnobEveryBlock) core.SetParameter(int32_t(block % 8), float(block % 101));
            tCounting = true;
            core.Process(io.data);
            tCounting = false;
            benchmark::DoNotOptimize(io.out[0][0]);
            ++block;
        }
        rtf.Report(state, double(state.iterations()) * kFrames / kRate);
        state.counters["allocs"] = double(gAllocations.load());
        core.DoDeactivate();
    }
    effect.SetVuBuffer(nullptr);
}

void CleanSteady(benchmark::State& state) { Clean(state, Load::kSteady); }
void CleanVibrato(benchmark::State& state) { Clean(state, Load::kVibrato); }
void CleanKnobEveryBlock(benchmark::State& state) { Clean(state, Load::kKnobEveryBlock); }

}  // namespace

BENCHMARK(CleanSteady);
BENCHMARK(CleanVibrato);
BENCHMARK(CleanKnobEveryBlock);
