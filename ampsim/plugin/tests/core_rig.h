// A CLEAN core on a plain framework effect with a four-channel meter buffer, and block
// helpers. Blocks run with the allocation trap's flag (tCounting) set only around Process.
#pragma once

#include <vector>

#include "dsp/wmqprocessblock.h"
#include "dsp/zquietwrapper.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"
#include "alloc_counter.h"
#include "tubeline_core.h"

// Set while the allocation trap of a test counts.
using xhalloc::tCounting;

namespace {

using QuietWrapper = ZQuietWrapper;

struct Rig {
    QuietWrapper wrapper;
    ZOldEffect effect{&wrapper};
    ZVuBuffer* vu = new ZVuBuffer(4, 0.0f);  // owned by the effect
    ampsim::TubelineClean core{&effect};

    explicit Rig(double fs = 48000) {
        effect.SetVuBuffer(vu);
        core.DoSetSampleRate(fs);
    }
    ~Rig() { effect.SetVuBuffer(nullptr); }

    // Only the core's calls are counted by the allocation trap, not the pointer lists here.
    int32_t Run(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int32_t size = 0,
                bool bypassed = false) {
        const bool counting = tCounting;
        tCounting = false;
        std::vector<float*> ip, op;
        for (auto& c : in) ip.push_back(c.data());
        for (auto& c : out) op.push_back(c.data());
        WMQ_ProcessData d = WMQ_MakeProcessData(ip.data(), int32_t(in.size()), op.data(), int32_t(out.size()),
                                                in.empty() ? 0 : int32_t(in[0].size()));
        d.symbolicSampleSize = size;
        if (ZVuBuffer* b = effect.GetVuBuffer()) b->BeginBlock(0);
        tCounting = counting;
        const int32_t r = bypassed ? core.ProcessBypassed(d) : core.Process(d);
        tCounting = false;
        if (ZVuBuffer* b = effect.GetVuBuffer()) b->EndBlock(d.numSamples);
        tCounting = counting;
        return r;
    }
    float Meter(int32_t channel) {
        vu->Flush();
        return vu->GetValue(channel);
    }
};

inline std::vector<std::vector<float>> Block(int channels, int n, float v) {
    return std::vector<std::vector<float>>(std::size_t(channels), std::vector<float>(std::size_t(n), v));
}

}  // namespace
