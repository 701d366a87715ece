// Cost of the high-gain plug-in cores at 48 kHz, stereo, 64-frame blocks, where DRIVE and LEAD
// run their middle section at twice the rate (the worst case): steady and with a knob change before
// every block. The label gives the real-time factor (goal below 0.01); allocs counts heap
// allocations seen inside Process.
#include <benchmark/benchmark.h>

#include <vector>

#include "tubeline_bench.h"
#include "tubeline_core.h"

namespace {

template <typename Core>
void Model(benchmark::State& state, const std::vector<float>& init, bool knobEveryBlock) {
    tubelinebench::RunCore<Core>(
        state, init, [](Core&) {},
        [&](Core& core, int64_t block) {
            // Parameters 1..6 are knobs of 0..100 in every model.
            if (knobEveryBlock) core.SetParameter(int32_t(1 + block % 6), float(block % 101));
        });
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
