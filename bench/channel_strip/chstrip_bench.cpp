// Cost of the channel-strip core at 48 kHz, stereo, 64-frame blocks, with the compressor and
// all three bands active, steady and with an EQ change (a new mid-band design and its
// crossfade) before every block. A counting allocator watches every Process call.
//
// Counters: core_pct = real-time factor in percent of one core (processing time / duration of
// the audio processed x 100; the goal is below 1), allocs = allocations seen in Process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "channel_strip.h"
#include "quiet_wrapper.h"
#include "dsp/wmqprocessblock.h"
#include "dsp/zvubuffer.h"
#include "alloc_counter.h"
#include "old/zoldeffect.h"

namespace {
using xhbench::gAllocations;
using xhbench::tCounting;

constexpr double kRate = 48000;
constexpr int32_t kFrames = 64;

using Wrapper = chstrip::QuietWrapper;

template <typename T>
void Strip(benchmark::State& state, bool eqChangeEveryBlock) {
    Wrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(3, 0.0f));
    {
        chstrip::Channel_Strip_Stereo core(&effect);
        core.DoSetSampleRate(kRate);
        const std::pair<int32_t, float> settings[] = {
            {chstrip::kDrive, 100}, {chstrip::kRatio, 40}, {chstrip::kKnee, 0},
            {chstrip::kLowG, 240},  {chstrip::kMidG, 120}, {chstrip::kHighG, 220}};
        for (const auto& [id, step] : settings) core.DoSetParameter(id, step);
        core.DoActivate();

        std::vector<std::vector<T>> in(2, std::vector<T>(kFrames)), out = in;
        for (int32_t i = 0; i < kFrames; ++i) {
            in[0][size_t(i)] = T(0.5 * std::sin(i * 0.13));
            in[1][size_t(i)] = T(0.4 * std::sin(i * 0.29));
        }
        T* ip[2] = {in[0].data(), in[1].data()};
        T* op[2] = {out[0].data(), out[1].data()};
        WMQ_ProcessData d = WMQ_MakeProcessData(ip, 2, op, 2, kFrames);

        gAllocations = 0;
        int64_t blocks = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (eqChangeEveryBlock) core.DoSetParameter(chstrip::kMidG, float(blocks & 1 ? 120 : 300));
            tCounting = true;
            core.Process(d);
            tCounting = false;
            benchmark::DoNotOptimize(out[0][0]);
            ++blocks;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double audioSeconds = double(blocks) * kFrames / kRate;
        state.counters["core_pct"] = 100 * seconds / audioSeconds;
        state.counters["allocs"] = double(gAllocations.load());
        if (gAllocations.load() != 0) state.SkipWithError("Process allocated");
    }
    effect.SetVuBuffer(nullptr);
}

void BM_Strip64Steady(benchmark::State& s) { Strip<double>(s, false); }
void BM_Strip64EqChangeEveryBlock(benchmark::State& s) { Strip<double>(s, true); }
void BM_Strip32Steady(benchmark::State& s) { Strip<float>(s, false); }
void BM_Strip32EqChangeEveryBlock(benchmark::State& s) { Strip<float>(s, true); }

}  // namespace

BENCHMARK(BM_Strip64Steady);
BENCHMARK(BM_Strip64EqChangeEveryBlock);
BENCHMARK(BM_Strip32Steady);
BENCHMARK(BM_Strip32EqChangeEveryBlock);
