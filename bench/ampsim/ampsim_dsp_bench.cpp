// Cost per sample of the amp primitives and per call of their designers. The label gives
// the real-time factor of one stage at 48 kHz (processing time / audio time).
#include <benchmark/benchmark.h>

#include "realtime_factor.h"

#include <cmath>
#include <vector>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "test_support.h"

namespace {

using namespace ampsim;

// One block is 1024 / 48000 s, or 21.3 ms of audio; Count relies on both constants to turn
// iterations into audio time.
constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

// Two sines, at about 382 Hz and 9.9 kHz for this rate, with a peak of at most 0.35. The block is
// built before the timed loop, so std::sin costs nothing in the results.
std::vector<double> Input() {
    std::vector<double> v(kBlock);
    for (int i = 0; i < kBlock; ++i) v[i] = 0.3 * std::sin(i * 0.05) + 0.05 * std::sin(i * 1.3);
    return v;
}

// Call it after the loop, when state.iterations() is final, and only where an iteration handles
// kBlock samples: 1000 iterations then count as 1,024,000 samples or 21.3 s of audio.
void Count(benchmark::State& state, const xhbench::RealTimeFactor& rtf) {
    rtf.Report(state, static_cast<double>(state.iterations()) * kBlock / kRate);
    state.SetItemsProcessed(state.iterations() * kBlock);
    // kIsRate gives samples per second and kInvert turns that into seconds per sample.
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ToneStack(benchmark::State& state) {
    const ToneStackNetwork net{250000, 25000, 1e6, 1, 1, 0, 5e-10f, 2e-8f, 2e-8f, 47000, 0, 1, 32};
    ToneStackDesign d = DesignToneStack(kRate, net, {0.5, 0.5, 0.5});
    // Scaled between design and mapping, since the mapped coefficients are what the loop uses.
    // DesignToneStackCall maps its design without this step.
    d.l[0] /= 64, d.l[1] /= 64;
    const ToneStackCoefficients c = MapToneStackCoefficients(d);
    ToneStackState st;
    const std::vector<double> in = Input();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        for (double x : in) benchmark::DoNotOptimize(ProcessSplitBandStage(x, c, st));
    }
    Count(state, rtf);
}
BENCHMARK(ToneStack);

void Cabinet(benchmark::State& state) {
    const CabinetEntry e = test::CleanCabinetEntry();
    CabinetStage c;
    DesignCabinetStage(kRate, e, 1.0, c);
    // Set after DesignCabinetStage, so the design cannot overwrite it.
    c.P = DesignAllpassCoefficient(kRate, 100);
    DspBuffer line;
    AllocateDspBuffer(2048, &line);
    CabinetState st;
    const std::vector<double> in = Input();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        for (double x : in) {
            benchmark::DoNotOptimize(ProcessTwoTapDelayStage(x, c, st, line));
            // The line moves once per sample, after the stage has used it, and its cost is part of
            // the result.
            StepDelay(line);
        }
    }
    Count(state, rtf);
}
BENCHMARK(Cabinet);

void ShaperChain(benchmark::State& state) {
    // Declared before the stages and so outliving them, as they are handed its raw pointer.
    const std::vector<int16_t> t = test::MakeStageTable();
    ShaperStageA a;
    DesignShaperStageA(kRate, {2, -0.394, 86.39, -8}, t.data(), a);
    ShaperStageB c;
    DesignShaperStageC(kRate, {6.68, -0.768, 1, 0.367, 4.98925}, {t.data(), 0}, c);
    BalancedShaperStageB b;
    DesignBalancedShaperStageB(kRate, {224.947, -0.333, -0.005928, 0.41, 15}, b);
    // The designer above takes no table, so this stage gets its table separately, before the loop.
    SetTableRecord(t.data(), 257, 128, b.table);
    double pa = 0, pc = 0, p0 = 0, p1 = 0;
    const std::vector<double> in = Input();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        for (double x : in) {
            double y = ProcessShaperStageA(x * 0.25, a, pa, false);
            y = ProcessShaperStageC(y * 0.25, c, pc);
            // Each stage takes the previous one's output, so keeping the last result keeps all
            // three alive. The figures are for the whole chain.
            benchmark::DoNotOptimize(ProcessBalancedShaperStageB(y * 0.25, b, p0, p1));
        }
    }
    Count(state, rtf);
}
BENCHMARK(ShaperChain);

void FirPair(benchmark::State& state) {
    // Only h is zeroed by the braces; c has no values until LoadFirCoefficients runs, which must
    // therefore come before the loop.
    double c[kFirTaps], h[kFirHistory] = {};
    LoadFirCoefficients(1, 5, 2, c);
    const std::vector<double> in = Input();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        // The same sample feeds both inputs but is counted once, so per_sample is the cost of the
        // pair.
        for (double x : in) benchmark::DoNotOptimize(ProcessFirPair32(x, x, c, h));
    }
    Count(state, rtf);
}
BENCHMARK(FirPair);

// One engine's smoothers while a change runs (24 in the CLEAN engine) plus its noise draw.
void Smoothers24AndNoise(benchmark::State& state) {
    Smoother s[24];
    NoiseSource noise;
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        for (Smoother& sm : s) {
            // Starting again each block keeps a change under way however long the benchmark runs.
            // The target is set from current, so it has to follow the initialisation.
            InitSmoother(kRate, kSmootherFrequency, kSmootherStep, sm);
            sm.target = sm.current + 1;
        }
        for (int i = 0; i < kBlock; ++i) {
            for (Smoother& sm : s) StepSmoother(sm);
            benchmark::DoNotOptimize(noise.Next());
        }
    }
    Count(state, rtf);
}
BENCHMARK(Smoothers24AndNoise);

void DesignToneStackCall(benchmark::State& state) {
    const ToneStackNetwork net{250000, 10000, 250000, 1, 1, 0, 1.5e-10f, 8.2e-8f, 4.7e-8f, 100000, 7800, 0, 128};
    double v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MapToneStackCoefficients(DesignToneStack(kRate, net, {v, 0.5, 0.5})));
        // The setting moves on each call, so no call can reuse the last result. The test comes
        // before the step, so v goes slightly past 1 once before returning to 0.
        v = v > 1 ? 0 : v + 0.01;
    }
}
BENCHMARK(DesignToneStackCall);

void DesignCabinetCall(benchmark::State& state) {
    const CabinetEntry e = test::CleanCabinetEntry();
    CabinetStage c;
    for (auto _ : state) {
        DesignCabinetStage(kRate, e, 1.0, c);
        // Nothing else reads c, so this keeps the compiler from dropping the design.
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(DesignCabinetCall);

void OnePoleCoefficientCall(benchmark::State& state) {
    double f = 20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(onePoleCoefficient(kRate, f));
        // Steps of 1% cover 20 Hz to just over 20 kHz in about 695 calls, then start again, so the
        // time is an average over the audible range.
        f = f > 20000 ? 20 : f * 1.01;
    }
}
BENCHMARK(OnePoleCoefficientCall);

}  // namespace
