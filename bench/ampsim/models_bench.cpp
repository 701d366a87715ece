// Cost of the high-gain plug-in cores at 48 kHz, stereo, 64-frame blocks, where DRIVE and LEAD
// run their middle section at twice the rate (the worst case): steady and with a knob change before
// every block. The label gives the real-time factor (goal below 0.01); allocs counts heap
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

template <typename Core>
void Model(benchmark::State& state, const std::vector<float>& init, bool knobEveryBlock) {
    xhbench::QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(4, 0.0f));
    {
        Core core(&effect);
        for (std::size_t i = 0; i < init.size(); ++i) core.SetParameter(int32_t(i), init[i]);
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
            // Parameters 1..6 are knobs of 0..100 in every model.
            if (knobEveryBlock) core.SetParameter(int32_t(1 + block % 6), float(block % 101));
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

const std::vector<float> kDriveInit = {3, 75, 40, 80, 50, 40, 90, 43, 0};

void DriveSteady(benchmark::State& state) { Model<ampsim::TubelineDrive>(state, kDriveInit, false); }
void DriveKnobEveryBlock(benchmark::State& state) { Model<ampsim::TubelineDrive>(state, kDriveInit, true); }

const std::vector<float> kLeadInit = {0, 100, 49, 30, 80, 66, 29, 42, 0};

void LeadSteady(benchmark::State& state) { Model<ampsim::TubelineLead>(state, kLeadInit, false); }
void LeadKnobEveryBlock(benchmark::State& state) { Model<ampsim::TubelineLead>(state, kLeadInit, true); }

const std::vector<float> kCrunchInit = {1, 46, 53, 70, 47, 28, 47, 0};

void CrunchSteady(benchmark::State& state) { Model<ampsim::TubelineCrunch>(state, kCrunchInit, false); }
void CrunchKnobEveryBlock(benchmark::State& state) { Model<ampsim::TubelineCrunch>(state, kCrunchInit, true); }

}  // namespace

BENCHMARK(DriveSteady);
BENCHMARK(DriveKnobEveryBlock);
BENCHMARK(LeadSteady);
BENCHMARK(LeadKnobEveryBlock);
BENCHMARK(CrunchSteady);
BENCHMARK(CrunchKnobEveryBlock);
