// What the plug-in core benchmarks share: a wrapper that answers every host call with
// nothing, two channels of input and output blocks with the process data pointing at them,
// and one second of a 220 Hz tone to feed them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/wmqprocessblock.h"
#include "dsp/zquietwrapper.h"

namespace xhbench {

constexpr double kPi = 3.141592653589793;

using QuietWrapper = ZQuietWrapper;

// 32-bit stereo in and out of inFrames frames each, zeroed; data points at them.
struct StereoBlock {
    explicit StereoBlock(int32_t inFrames)
        : in(2, std::vector<float>(std::size_t(inFrames))), out(in), data(WMQ_MakeProcessData(ip, 2, op, 2, inFrames)) {}
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    std::vector<std::vector<float>> in, out;
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    WMQ_ProcessData data;
};

// One second of a 220 Hz tone at 0.3 (220 whole periods at any whole rate).
inline std::vector<float> ToneSecond(double inRate) {
    std::vector<float> tone(static_cast<std::size_t>(inRate));
    for (std::size_t s = 0; s < tone.size(); ++s)
        tone[s] = float(0.3 * std::sin(2 * kPi * 220 * double(s) / inRate));
    return tone;
}

}  // namespace xhbench
