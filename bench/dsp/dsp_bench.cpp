// Cost per sample of the shared DSP library. Items are samples; the label gives the
// real-time factor of one channel at 48 kHz (processing time / audio time).
#include <benchmark/benchmark.h>

#include "realtime_factor.h"

#include <cmath>
#include <vector>

#include "wmq/dsp/filter_cascade.h"
#include "wmq/dsp/level_detector.h"

namespace {

// Times the filter cascade and the level detector sample by sample over a fixed block of 1024
// noise values, and the cascade's design calls by themselves. The sample benchmarks build their
// object and input once, before the timed loop, so filter and detector state carries on from one
// iteration to the next. After the loop they pass their RealTimeFactor to CountSamples, which
// turns the iteration count into samples and seconds of audio. The design benchmarks process no
// audio and report only time per call.
constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

void CountSamples(benchmark::State& state, const xhbench::RealTimeFactor& rtf) {
    // For example, 1000 iterations are 1,024,000 samples, or about 21.3 s of audio at 48 kHz. The
    // inverted rate below divides time by samples, so a run of 10.24 ms would show 10 ns.
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    rtf.Report(state, samples / kRate);
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Seconds per sample, printed with its prefix (e.g. "9.4ns").
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The seed is fixed, so each benchmark here gets identical input and the rows can be compared.
std::vector<double> Noise() {
    std::vector<double> v(kBlock);
    uint32_t s = 12345;
    for (double& x : v) {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on.
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits, 0 to 16777215, map to -1 up to just below 1; 4194304, for instance,
        // gives -0.5.
        x = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

void Cascade(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    wmq::ZFilterCascade f;
    f.DesignButterworthHighPass(order, 40.0, kRate);
    const std::vector<double> in = Noise();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        double acc = 0;
        for (double x : in) acc += f.Process(x);
        // Summing the outputs and consuming the sum keeps the compiler from dropping the filter
        // calls.
        benchmark::DoNotOptimize(acc);
    }
    CountSamples(state, rtf);
}
BENCHMARK(Cascade)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// The method is a template argument, so each instantiation names its target at compile time and
// the loop needs no run-time choice between analyzers.
template <void (wmq::ZLevelDetector::*Analyze)(double)>
void Detector(benchmark::State& state) {
    wmq::ZLevelDetector d(kRate);
    d.SetReleaseFrequency(0.5);
    const std::vector<double> in = Noise();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        d.StartBlock(kBlock);
        for (double x : in) (d.*Analyze)(x);
        benchmark::DoNotOptimize(d.mLevel);
    }
    CountSamples(state, rtf);
}
BENCHMARK(Detector<&wmq::ZLevelDetector::AnalyzeSample>)->Name("Detector/Rms");
BENCHMARK(Detector<&wmq::ZLevelDetector::AnalyzeSampleAbs>)->Name("Detector/Abs");
BENCHMARK(Detector<&wmq::ZLevelDetector::AnalyzeSampleAttackRelease>)
    ->Name("Detector/AttackRelease");

template <void (wmq::ZLevelDetector::*Analyze)(double, int32_t)>
void CountedDetector(benchmark::State& state) {
    wmq::ZLevelDetector d(kRate);
    d.StartBlock(kBlock);
    const std::vector<double> in = Noise();
    const xhbench::RealTimeFactor rtf;
    for (auto _ : state) {
        // The second argument is the number of samples still to come in the block: 1023 for the
        // first, 0 for the last. StartBlock is therefore called only once, before the loop, unlike
        // in Detector.
        for (int i = 0; i < kBlock; ++i) (d.*Analyze)(in[i], kBlock - 1 - i);
        benchmark::DoNotOptimize(d.mLevel);
    }
    CountSamples(state, rtf);
}
BENCHMARK(CountedDetector<&wmq::ZLevelDetector::AnalyzeSampleCounted>)
    ->Name("Detector/RmsCounted");
BENCHMARK(CountedDetector<&wmq::ZLevelDetector::AnalyzeSampleAbsCounted>)
    ->Name("Detector/AbsCounted");

// Design calls at an unchanged order (coefficients replaced in place, no allocation).
void DesignPeak(benchmark::State& state) {
    wmq::ZFilterCascade f;
    double g = 0;
    for (auto _ : state) {
        f.DesignPeak(1000.0, kRate, g, 0.7);
        // Moves the gain on every call, so no two successive designs get the same input; once past
        // 12 it restarts at -12.
        g = g > 12 ? -12 : g + 0.1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DesignPeak);

void DesignButterworth(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    wmq::ZFilterCascade f(order);
    double fc = 100;
    for (auto _ : state) {
        f.DesignButterworthLowPass(order, fc, kRate);
        // Steps of 1% take about 463 calls from 100 Hz to just past 10 kHz, then start over. The
        // cutoff stays below 10.1 kHz, well under half the sample rate.
        fc = fc > 10000 ? 100 : fc * 1.01;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DesignButterworth)->Arg(2)->Arg(8);

void DesignChebyshev2BandPass(benchmark::State& state) {
    wmq::ZFilterCascade f(8);
    double fc = 100;
    for (auto _ : state) {
        f.DesignChebyshev2BandPass(4, fc, fc * 3, 560, kRate);
        // The upper band edge is three times fc, so fc turns back after 5 kHz: at most 5050 Hz,
        // which puts that edge at 15150 Hz, still below 24 kHz.
        fc = fc > 5000 ? 100 : fc * 1.01;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DesignChebyshev2BandPass);

}  // namespace
