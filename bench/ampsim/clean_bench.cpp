// Cost of the CLEAN plug-in core at 48 kHz, stereo, 64-frame blocks: steady, with the chorus
// in vibrato, and with a knob change before every block (new designs and 24 smoothers
// moving). The label gives the real-time factor (goal below 0.01); allocs counts heap
// allocations seen inside Process.
#include <benchmark/benchmark.h>

#include <vector>

#include "tubeline_bench.h"
#include "tubeline_core.h"

namespace {

enum class Load { kSteady, kVibrato, kKnobEveryBlock };

void Clean(benchmark::State& state, Load load) {
    const std::vector<float> init = {19, 40, 40, 50, 61, 30, 64, 50, 1, 50, 50, 0};
    tubelinebench::RunCore<ampsim::TubelineClean>(
        state, init,
        [&](ampsim::TubelineClean& core) {
            if (load == Load::kVibrato) core.SetParameter(8, 2);
        },
        [&](ampsim::TubelineClean& core, int64_t block) {
            if (load == Load::kKnobEveryBlock) core.SetParameter(int32_t(block % 8), float(block % 101));
        });
}

void CleanSteady(benchmark::State& state) { Clean(state, Load::kSteady); }
void CleanVibrato(benchmark::State& state) { Clean(state, Load::kVibrato); }
void CleanKnobEveryBlock(benchmark::State& state) { Clean(state, Load::kKnobEveryBlock); }

}  // namespace

BENCHMARK(CleanSteady);
BENCHMARK(CleanVibrato);
BENCHMARK(CleanKnobEveryBlock);
