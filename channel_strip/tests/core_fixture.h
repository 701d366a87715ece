// A channel-strip core on a plain framework effect with a meter buffer, and block helpers.
#pragma once

#include <memory>
#include <vector>

#include "channel_strip.h"
#include "quiet_wrapper.h"
#include "dsp/wmqprocessblock.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"

namespace chstriptest {

using NullWrapper = chstrip::QuietWrapper;

template <bool kStereo>
struct StripRig {
    NullWrapper wrapper;
    ZOldEffect effect{&wrapper};
    ZVuBuffer* vu = new ZVuBuffer(3, 0.0f);  // owned by the effect
    std::unique_ptr<chstrip::Channel_StripT<kStereo>> core;

    explicit StripRig(double fs = 48000) {
        effect.SetVuBuffer(vu);
        core = std::make_unique<chstrip::Channel_StripT<kStereo>>(&effect);
        core->DoSetSampleRate(fs);
    }
    ~StripRig() { effect.SetVuBuffer(nullptr); }

    // Runs one block of `channels` channels in place of the given buffers.
    template <typename T>
    int32_t Run(std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32_t sampleSize) {
        std::vector<T*> ip, op;
        for (auto& c : in) ip.push_back(c.data());
        for (auto& c : out) op.push_back(c.data());
        WMQ_ProcessData d = WMQ_MakeProcessData(ip.data(), int32_t(in.size()), op.data(), int32_t(out.size()),
                                                int32_t(in.empty() ? 0 : in[0].size()));
        d.symbolicSampleSize = sampleSize;
        return core->Process(d);
    }
    float Meter(int32_t channel) {
        vu->Flush();
        return vu->GetValue(channel);
    }
};

}  // namespace chstriptest
