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

#include "dsp/zeffectwrapper.h"
#include "dsp/zvubuffer.h"
#include "alloc_counter.h"
#include "old/zoldeffect.h"
#include "realtime_factor.h"
#include "tubeline_core.h"

namespace {

constexpr double kPi = 3.141592653589793;
using xhbench::gAllocations;
using xhbench::tCounting;

constexpr double kRate = 48000;
constexpr int32_t kFrames = 64;

struct QuietWrapper : ZEffectWrapper {
    bool SendToEditor(int32_t, void*) override { return false; }
    bool SendToEditor2(int32_t, void*) override { return false; }
    void UpdateParameter(int32_t) override {}
    void GetProcessContext(WMQ_ProcessContext* out) override { *out = {}; }
    int32_t GetHostName(char*) override { return 999; }
    bool GetModulePath(char*, int32_t) override { return false; }
};

template <typename Core>
void Model(benchmark::State& state, const std::vector<float>& init, bool knobEveryBlock) {
    QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(4, 0.0f));
    {
        Core core(&effect);
        for (std::size_t i = 0; i < init.size(); ++i) core.SetParameter(int32_t(i), init[i]);
        core.SetSampleRate(kRate);
        core.DoActivate();

        std::vector<std::vector<float>> in(2, std::vector<float>(kFrames)), out = in;
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        WMQ_ProcessData d{};
        d.inputs = ip;
        d.outputs = op;
        d.numInputs = d.numOutputs = 2;
        d.numSamples = kFrames;
        // One second of a 220 Hz tone (220 whole periods), made before the clock starts.
        std::vector<float> tone(static_cast<std::size_t>(kRate));
        for (std::size_t s = 0; s < tone.size(); ++s) tone[s] = float(0.3 * std::sin(2 * kPi * 220 * double(s) / kRate));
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
            core.Process(d);
            tCounting = false;
            benchmark::DoNotOptimize(out[0][0]);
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
