// The loop the Tubeline core benchmarks share: a core set to its first program, fed a looping
// tone second at 48 kHz, stereo, in 64-frame blocks, with the real-time factor in the label and
// the heap allocations seen inside Process in allocs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "dsp/zvubuffer.h"
#include "effect_rig.h"
#include "old/zoldeffect.h"
#include "realtime_factor.h"

namespace tubelinebench {

constexpr double kRate = 48000;
constexpr int32_t kFrames = 64;

// setUp(core) runs after the program's values and before activation; beforeBlock(core, block)
// before each block.
template <typename Core, typename SetUp, typename BeforeBlock>
void RunCore(benchmark::State& state, const std::vector<float>& init, SetUp setUp, BeforeBlock beforeBlock) {
    using xhbench::gAllocations;
    using xhbench::tCounting;
    xhbench::QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(4, 0.0f));
    {
        Core core(&effect);
        for (std::size_t i = 0; i < init.size(); ++i) core.SetParameter(int32_t(i), init[i]);
        setUp(core);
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
            beforeBlock(core, block);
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

}  // namespace tubelinebench
