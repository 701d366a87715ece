// The effects' speed as ratios measured side by side in one run on one core: 48 kHz stereo
// in 64-frame blocks through each plug-in core, the reverb's register machine being the
// yardstick. After the benchmarks the program prints each ratio with its target:
//   - each amp core and the strip per frame against the reverb (amps at most 1.5, strip 1.2);
//   - a knob change before every block against the steady cost of the same core (1.15);
//     for the amps also a sweep of the knobs over their range, for information;
//   - the filter cascade's block path against a hand-written block-wise biquad loop of the
//     same order (1.1), and the per-sample path for comparison.
// Absolute times differ between machines and are only reported; "allocs" counts heap
// allocations inside the process calls (0 expected). Unless the command line says otherwise,
// each benchmark runs in 12 short repetitions in random order, so a disturbance of the
// machine falls on both sides of a ratio alike, and each ratio compares the fastest
// repetitions (the "_min" rows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "alloc_counter.h"
#include "channel_strip.h"
#include "effect_rig.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"
#include "sreverb_core.h"
#include "tubeline_core.h"
#include "wmq/dsp/filter_cascade.h"

namespace {

constexpr double kRate = 48000;
constexpr int32_t kFrames = 64;

using Knob = std::function<void(ZPluginCore&, int64_t block)>;

// One core on an effect with meters, fed one second of a 220 Hz tone block by block.
template <typename Core, typename... Args>
void RunCore(benchmark::State& state, const std::vector<float>& init, const Knob& knob, Args... args) {
    xhbench::QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(4, 0.0f));
    {
        Core core(&effect, args...);
        for (std::size_t i = 0; i < init.size(); ++i) core.SetParameter(int32_t(i), init[i]);
        core.SetSampleRate(kRate);
        core.SetActive(true);
        xhbench::StereoBlock io(kFrames);
        auto& in = io.in;
        const std::vector<float> tone = xhbench::ToneSecond(kRate);
        std::size_t at = 0;
        int64_t block = 0;
        long long allocations = 0;
        for (auto _ : state) {
            for (int32_t s = 0; s < kFrames; ++s) {
                in[0][std::size_t(s)] = tone[at];
                in[1][std::size_t(s)] = 0.8f * tone[at];
                if (++at == tone.size()) at = 0;
            }
            xhalloc::CountingScope counting;
            if (knob) knob(core, block);
            core.Process(io.data);
            allocations += counting.Count();
            benchmark::DoNotOptimize(io.out[0][0]);
            ++block;
        }
        state.counters["allocs"] = double(allocations);
        state.SetItemsProcessed(state.iterations() * kFrames);
        core.SetActive(false);
    }
    effect.SetVuBuffer(nullptr);
}

// Program 0 of the Hall build; the knob walks Reverb Time, Decay and Room Size.
const std::vector<float> kHall = {23, 2, 27, 29, 10, 4, 50, 8, 12, 32, 127, 0};
void ReverbKnob(ZPluginCore& c, int64_t b) {
    const int32_t index[3] = {0, 2, 3};
    c.SetParameter(index[b % 3], float(10 + b % 20));
}

// Threshold -20 dB, ratio 3:1, soft knee and three EQ gains; the knob moves the mid gain.
const std::vector<float> kStrip = {100, 221, 164, 40, 0, 100, 100, 60, 180, 20, 112, 220,
                                   84, 120, 20, 32, 240, 180, 0, 0, 0, 0};
void StripKnob(ZPluginCore& c, int64_t b) { c.SetParameter(chstrip::kMidG, float(b & 1 ? 120 : 300)); }

// Parameters 1..6 are knobs of 0..100 in every amp. The knob rows move one of them each
// block, 10 steps away from its setting and back, so the amp keeps the operating point of
// its steady run and the extra is the cost of the change itself (an amp's curves cost more
// or less per sample depending on GAIN). The sweep rows walk the knobs over their whole
// range, for information: they add what the other settings cost when steady.
Knob AmpKnob(const std::vector<float>& init) {
    return [init](ZPluginCore& c, int64_t b) {
        const int32_t k = int32_t(1 + b % 6);
        const float setting = init[std::size_t(k)], away = setting <= 50 ? 10.0f : -10.0f;
        c.SetParameter(k, (b / 6) % 2 ? setting + away : setting);
    };
}
void AmpSweep(ZPluginCore& c, int64_t b) { c.SetParameter(int32_t(1 + b % 6), float(b % 101)); }
const std::vector<float> kClean = {19, 40, 40, 50, 61, 30, 64, 50, 1, 50, 50, 0};
const std::vector<float> kDrive = {3, 75, 40, 80, 50, 40, 90, 43, 0};
const std::vector<float> kLead = {0, 100, 49, 30, 80, 66, 29, 42, 0};
const std::vector<float> kCrunch = {1, 46, 53, 70, 47, 28, 47, 0};

void Reverb(benchmark::State& s) { RunCore<sreverb::CSReverb>(s, kHall, nullptr, int16_t{0}); }
void ReverbKnobEveryBlock(benchmark::State& s) { RunCore<sreverb::CSReverb>(s, kHall, ReverbKnob, int16_t{0}); }
void Strip(benchmark::State& s) { RunCore<chstrip::Channel_Strip_Stereo>(s, kStrip, nullptr); }
void StripKnobEveryBlock(benchmark::State& s) { RunCore<chstrip::Channel_Strip_Stereo>(s, kStrip, StripKnob); }
void Clean(benchmark::State& s) { RunCore<ampsim::TubelineClean>(s, kClean, nullptr); }
void CleanKnobEveryBlock(benchmark::State& s) { RunCore<ampsim::TubelineClean>(s, kClean, AmpKnob(kClean)); }
void CleanKnobSweep(benchmark::State& s) { RunCore<ampsim::TubelineClean>(s, kClean, AmpSweep); }
void Drive(benchmark::State& s) { RunCore<ampsim::TubelineDrive>(s, kDrive, nullptr); }
void DriveKnobEveryBlock(benchmark::State& s) { RunCore<ampsim::TubelineDrive>(s, kDrive, AmpKnob(kDrive)); }
void DriveKnobSweep(benchmark::State& s) { RunCore<ampsim::TubelineDrive>(s, kDrive, AmpSweep); }
void Lead(benchmark::State& s) { RunCore<ampsim::TubelineLead>(s, kLead, nullptr); }
void LeadKnobEveryBlock(benchmark::State& s) { RunCore<ampsim::TubelineLead>(s, kLead, AmpKnob(kLead)); }
void LeadKnobSweep(benchmark::State& s) { RunCore<ampsim::TubelineLead>(s, kLead, AmpSweep); }
void Crunch(benchmark::State& s) { RunCore<ampsim::TubelineCrunch>(s, kCrunch, nullptr); }
void CrunchKnobEveryBlock(benchmark::State& s) { RunCore<ampsim::TubelineCrunch>(s, kCrunch, AmpKnob(kCrunch)); }
void CrunchKnobSweep(benchmark::State& s) { RunCore<ampsim::TubelineCrunch>(s, kCrunch, AmpSweep); }

std::vector<double> Noise(std::size_t n) {
    std::vector<double> v(n);
    uint32_t s = 12345;
    for (double& x : v) {
        s = s * 1664525u + 1013904223u;
        x = double(s >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

// One 64-sample block of the same noise through filter per iteration.
template <typename Filter>
void FilterNoiseBlocks(benchmark::State& state, Filter filter) {
    const std::vector<double> in = Noise(kFrames);
    std::vector<double> block(kFrames);
    for (auto _ : state) {
        block = in;
        filter(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// A Butterworth high-pass of the given order at 40 Hz.
void CascadeBlock(benchmark::State& state) {
    wmq::ZFilterCascade f;
    f.DesignButterworthHighPass(int32_t(state.range(0)), 40.0, kRate);
    FilterNoiseBlocks(state, [&](std::vector<double>& block) { f.ProcessBlock(block.data(), kFrames); });
}

void CascadePerSample(benchmark::State& state) {
    wmq::ZFilterCascade f;
    f.DesignButterworthHighPass(int32_t(state.range(0)), 40.0, kRate);
    FilterNoiseBlocks(state, [&](std::vector<double>& block) {
        for (double& x : block) x = f.Process(x);
    });
}

// The yardstick: the same sections, each run over the block with its state in locals.
void HandWrittenBiquads(benchmark::State& state) {
    wmq::ZFilterCascade f;
    f.DesignButterworthHighPass(int32_t(state.range(0)), 40.0, kRate);
    const int32_t sections = f.GetSectionCount();
    std::vector<double> c(std::size_t(5 * sections)), st(std::size_t(4 * sections), 0.0);
    f.GetCoefficients(c.data());
    FilterNoiseBlocks(state, [&](std::vector<double>& block) {
        for (int32_t k = 0; k < sections; ++k) {
            const double* q = &c[std::size_t(5 * k)];
            double* s = &st[std::size_t(4 * k)];
            double x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
            for (double& v : block) {
                const double y = q[0] * v + q[1] * x1 + q[2] * x2 + q[3] * y1 + q[4] * y2;
                x2 = x1, x1 = v, y2 = y1, y1 = y;
                v = y;
            }
            s[0] = x1, s[1] = x2, s[2] = y1, s[3] = y2;
        }
    });
}

// Keeps each benchmark's real time per iteration while printing as usual: its "min"
// aggregate over repetitions, or the single run without them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "min") continue;
            const std::string name = r.run_name.str();
            const double t = r.GetAdjustedRealTime();
            const auto it = times.find(name);
            if (it == times.end() || t < it->second) times[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The repetition defaults above, for each flag the command line does not set.
std::vector<char*> WithDefaults(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=12";
    static char minTime[] = "--benchmark_min_time=0.05";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    for (char* flag : {repetitions, minTime, interleave, aggregates}) {
        const std::size_t key = std::size_t(std::strchr(flag, '=') - flag);
        const bool given = std::any_of(args.begin() + 1, args.end(), [&](const char* a) {
            return std::strncmp(a, flag, key) == 0 && (a[key] == '=' || a[key] == 0);
        });
        if (!given) args.push_back(flag);
    }
    return args;
}

}  // namespace

BENCHMARK(Reverb)->ComputeStatistics("min", Fastest);
BENCHMARK(ReverbKnobEveryBlock)->ComputeStatistics("min", Fastest);
BENCHMARK(Strip)->ComputeStatistics("min", Fastest);
BENCHMARK(StripKnobEveryBlock)->ComputeStatistics("min", Fastest);
BENCHMARK(Clean)->ComputeStatistics("min", Fastest);
BENCHMARK(CleanKnobEveryBlock)->ComputeStatistics("min", Fastest);
BENCHMARK(CleanKnobSweep)->ComputeStatistics("min", Fastest);
BENCHMARK(Drive)->ComputeStatistics("min", Fastest);
BENCHMARK(DriveKnobEveryBlock)->ComputeStatistics("min", Fastest);
BENCHMARK(DriveKnobSweep)->ComputeStatistics("min", Fastest);
BENCHMARK(Lead)->ComputeStatistics("min", Fastest);
BENCHMARK(LeadKnobEveryBlock)->ComputeStatistics("min", Fastest);
BENCHMARK(LeadKnobSweep)->ComputeStatistics("min", Fastest);
BENCHMARK(Crunch)->ComputeStatistics("min", Fastest);
BENCHMARK(CrunchKnobEveryBlock)->ComputeStatistics("min", Fastest);
BENCHMARK(CrunchKnobSweep)->ComputeStatistics("min", Fastest);
BENCHMARK(CascadeBlock)->Arg(2)->Arg(4)->Arg(8)->ComputeStatistics("min", Fastest);
BENCHMARK(CascadePerSample)->Arg(2)->Arg(4)->Arg(8)->ComputeStatistics("min", Fastest);
BENCHMARK(HandWrittenBiquads)->Arg(2)->Arg(4)->Arg(8)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv) {
#ifdef __linux__
    // One core for every benchmark, so the ratios compare like with like.
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
#endif
    std::vector<char*> args = WithDefaults(argc, argv);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 64;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.times;
    struct Ratio {
        std::string what, over;
        double target;
    };
    const Ratio ratios[] = {
        {"Clean", "Reverb", 1.5},
        {"Drive", "Reverb", 1.5},
        {"Lead", "Reverb", 1.5},
        {"Crunch", "Reverb", 1.5},
        {"Strip", "Reverb", 1.2},
        {"ReverbKnobEveryBlock", "Reverb", 1.15},
        {"StripKnobEveryBlock", "Strip", 1.15},
        {"CleanKnobEveryBlock", "Clean", 1.15},
        {"CleanKnobSweep", "Clean", 0},
        {"DriveKnobEveryBlock", "Drive", 1.15},
        {"DriveKnobSweep", "Drive", 0},
        {"LeadKnobEveryBlock", "Lead", 1.15},
        {"LeadKnobSweep", "Lead", 0},
        {"CrunchKnobEveryBlock", "Crunch", 1.15},
        {"CrunchKnobSweep", "Crunch", 0},
        {"CascadeBlock/2", "HandWrittenBiquads/2", 1.1},
        {"CascadeBlock/4", "HandWrittenBiquads/4", 1.1},
        {"CascadeBlock/8", "HandWrittenBiquads/8", 1.1},
        {"CascadePerSample/2", "HandWrittenBiquads/2", 0},
        {"CascadePerSample/4", "HandWrittenBiquads/4", 0},
        {"CascadePerSample/8", "HandWrittenBiquads/8", 0},
    };
    std::printf("\n%-22s %-22s %7s %7s\n", "ratio", "over", "value", "target");
    int over = 0;
    for (const Ratio& r : ratios) {
        const auto a = t.find(r.what), b = t.find(r.over);
        if (a == t.end() || b == t.end() || b->second <= 0) continue;
        const double v = a->second / b->second;
        const bool miss = r.target > 0 && v > r.target;
        over += miss;
        if (r.target > 0)
            std::printf("%-22s %-22s %7.2f %7.2f%s\n", r.what.c_str(), r.over.c_str(), v, r.target, miss ? "  over" : "");
        else
            std::printf("%-22s %-22s %7.2f       -\n", r.what.c_str(), r.over.c_str(), v);
    }
    std::printf("%d ratio(s) over target\n", over);
    return 0;
}
