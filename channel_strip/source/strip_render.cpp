#include "strip_render.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>

#include "channel_strip.h"
#include "quiet_wrapper.h"
#include "dsp/wmqprocessblock.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"

namespace chstrip {
namespace {

template <bool kStereo, typename T>
void Run(const xhwav::WavData& input, const RenderOptions& options, RenderResult& result) {
    QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    ZVuBuffer* vu = new ZVuBuffer(3, 0.0f);
    effect.SetVuBuffer(vu);  // the effect owns it
    {
        Channel_StripT<kStereo> core(&effect);
        core.DoSetSampleRate(input.sampleRate);
        for (const auto& [id, step] : options.steps) core.DoSetParameter(id, step);
        core.DoActivate();

        const int32_t channels = kStereo && input.channels.size() >= 2 ? 2 : 1;
        const size_t frames = input.channels[0].size();
        const int32_t block = options.blockSize;
        std::vector<std::vector<T>> in(size_t(channels), std::vector<T>(size_t(block), T(0)));
        std::vector<std::vector<T>> out = in;
        std::vector<T*> ip, op;
        for (int32_t c = 0; c < channels; ++c) {
            ip.push_back(in[size_t(c)].data());
            op.push_back(out[size_t(c)].data());
        }
        result.output.sampleRate = input.sampleRate;
        result.output.channels.assign(size_t(channels), std::vector<double>(frames));
        for (size_t start = 0; start < frames; start += size_t(block)) {
            const int32_t n = int32_t(std::min<size_t>(size_t(block), frames - start));
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i) in[size_t(c)][size_t(i)] = T(input.channels[size_t(c)][start + size_t(i)]);
            WMQ_ProcessData d = WMQ_MakeProcessData(ip.data(), channels, op.data(), channels, n);
            core.Process(d);
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i) result.output.channels[size_t(c)][start + size_t(i)] = out[size_t(c)][size_t(i)];
            vu->Flush();
            result.meters.push_back({int64_t(start), vu->GetValue(0), vu->GetValue(1), vu->GetValue(2)});
        }
    }
    effect.SetVuBuffer(nullptr);
}

void AppendNumber(std::string& s, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    s.append(buf, r.ptr);
}

}  // namespace

xhwav::WavData MakeSignal(const SignalOptions& o) {
    xhwav::WavData w;
    w.sampleRate = o.sampleRate;
    const double length = o.seconds * o.sampleRate;
    // No samples for a length that is not a positive, representable number of frames.
    const size_t frames = length >= 1 && length < 9e15 ? size_t(std::llround(length)) : 0;
    const double a = std::pow(10.0, o.levelDb / 20);
    std::vector<double> x(frames);
    const double twoPi = 2 * std::numbers::pi;
    uint32_t seed = 22222;
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / o.sampleRate;
        switch (o.kind) {
        case TestSignal::kTone: x[i] = a * std::sin(twoPi * o.frequency * t); break;
        case TestSignal::kSweep: {
            // Exponential sweep from frequency to endFrequency over the length.
            const double f = o.frequency * std::pow(o.endFrequency / o.frequency, t / std::fmax(o.seconds, 1e-9));
            x[i] = a * std::sin(phase);
            phase = std::fmod(phase + twoPi * f / o.sampleRate, twoPi);
            break;
        }
        case TestSignal::kNoise:
            seed = seed * 1664525u + 1013904223u;
            x[i] = a * (double(seed >> 8) / 8388608.0 - 1.0);
            break;
        }
    }
    w.channels.assign(size_t(o.channels > 0 ? o.channels : 1), x);
    return w;
}

RenderResult RenderStrip(const xhwav::WavData& input, const RenderOptions& options) {
    RenderResult result;
    if (input.channels.empty() || input.channels[0].empty()) {
        result.error = "no input samples";
        return result;
    }
    if (!(input.sampleRate >= 8000 && input.sampleRate <= 768000)) {
        result.error = "sample rate out of range";
        return result;
    }
    const size_t used = options.stereo && input.channels.size() >= 2 ? 2 : 1;
    for (size_t c = 1; c < used; ++c) {
        if (input.channels[c].size() != input.channels[0].size()) {
            result.error = "channels differ in length";
            return result;
        }
    }
    if (options.blockSize < kMinRenderBlock || options.blockSize > kMaxRenderBlock) {
        result.error = "block size out of range";
        return result;
    }
    if (options.stereo) {
        if (options.sixtyFourBit) Run<true, double>(input, options, result);
        else Run<true, float>(input, options, result);
    } else {
        if (options.sixtyFourBit) Run<false, double>(input, options, result);
        else Run<false, float>(input, options, result);
    }
    return result;
}

std::string MetersToCsv(const std::vector<MeterRow>& rows, double sampleRate) {
    std::string s = "first_sample,seconds,gain_reduction,level0,level1\n";
    for (const MeterRow& r : rows) {
        s += std::to_string(r.firstSample);
        s += ',';
        AppendNumber(s, double(r.firstSample) / sampleRate);
        for (float v : {r.gainReduction, r.level0, r.level1}) {
            s += ',';
            AppendNumber(s, v);
        }
        s += '\n';
    }
    return s;
}

}  // namespace chstrip
