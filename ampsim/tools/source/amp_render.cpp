#include "amp_render.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dsp/wmqprocessblock.h"
#include "dsp/zquietwrapper.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"
#include "tubeline_core.h"

namespace ampsim {

namespace {

using OfflineWrapper = ZQuietWrapper;

constexpr double kPi = 3.141592653589793;

}  // namespace

xhwav::WavData MakeTone(double sampleRate, double seconds, double frequency, double levelDb) {
    xhwav::WavData w;
    w.sampleRate = sampleRate;
    // An hour at 384 kHz at most; anything beyond (or not a number) gives no frames.
    const double frames = sampleRate * seconds;
    const auto n = frames > 0 && frames <= 384000.0 * 3600 ? static_cast<std::size_t>(frames) : 0;
    const double a = std::pow(10.0, levelDb / 20);
    std::vector<double> c(n);
    for (std::size_t i = 0; i < n; ++i) c[i] = a * std::sin(2 * kPi * frequency * double(i) / sampleRate);
    w.channels = {c, c};
    return w;
}

bool ParseAmpModel(const std::string& name, AmpModel& model) {
    static const struct {
        const char *lower, *upper;
        AmpModel model;
    } kNames[] = {{"clean", "CLEAN", kAmpClean},
                  {"drive", "DRIVE", kAmpDrive},
                  {"lead", "LEAD", kAmpLead},
                  {"crunch", "CRUNCH", kAmpCrunch}};
    for (const auto& n : kNames) {
        if (name == n.lower || name == n.upper) {
            model = n.model;
            return true;
        }
    }
    return false;
}

namespace {

std::unique_ptr<ZOldPluginCore> MakeCore(AmpModel model, ZEffect* effect) {
    switch (model) {
        case kAmpClean: return std::make_unique<TubelineClean>(effect);
        case kAmpDrive: return std::make_unique<TubelineDrive>(effect);
        case kAmpLead: return std::make_unique<TubelineLead>(effect);
        case kAmpCrunch: return std::make_unique<TubelineCrunch>(effect);
        default: return nullptr;
    }
}

}  // namespace

AmpRenderResult RenderAmp(const xhwav::WavData& input, const AmpRenderOptions& options) {
    AmpRenderResult result;
    if (options.model < kAmpClean || options.model >= kAmpKindCount) {
        result.error = "no such model";
        return result;
    }
    if (input.channels.empty() || !(input.sampleRate >= 8000 && input.sampleRate <= 384000)) {
        result.error = "the input needs at least one channel and a rate of 8000 to 384000 Hz";
        return result;
    }
    if (options.blockSize < kMinRenderBlock || options.blockSize > kMaxRenderBlock) {
        result.error = "block size must be 1 to 8192";
        return result;
    }
    const int32_t channels = std::min<int32_t>(2, int32_t(input.channels.size()));
    const std::size_t frames = input.channels[0].size();
    for (int32_t c = 1; c < channels; ++c)
        if (input.channels[std::size_t(c)].size() != frames) {
            result.error = "channels differ in length";
            return result;
        }

    OfflineWrapper wrapper;
    ZOldEffect effect(&wrapper);
    ZVuBuffer* vu = new ZVuBuffer(kAmpMeterChannels, 0.0f);  // owned by the effect
    effect.SetVuBuffer(vu);
    std::unique_ptr<ZOldPluginCore> core = MakeCore(options.model, &effect);
    const AmpParameterModel& model = GetAmpParameterModel(options.model);
    for (int32_t i = 0; i < model.parameterCount; ++i) core->SetParameter(i, model.programs[0].values[i]);
    for (const auto& [index, value] : options.parameters) core->SetParameter(index, value);
    core->SetSampleRate(input.sampleRate);

    result.output.sampleRate = input.sampleRate;
    result.output.channels.assign(std::size_t(channels), std::vector<double>(frames));
    std::vector<std::vector<float>> in(std::size_t(channels), std::vector<float>(std::size_t(options.blockSize)));
    std::vector<std::vector<float>> out = in;
    std::vector<float*> ip, op;
    for (int32_t c = 0; c < channels; ++c) {
        ip.push_back(in[std::size_t(c)].data());
        op.push_back(out[std::size_t(c)].data());
    }
    for (std::size_t start = 0; start < frames; start += std::size_t(options.blockSize)) {
        const auto n = static_cast<int32_t>(std::min<std::size_t>(std::size_t(options.blockSize), frames - start));
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                in[std::size_t(c)][std::size_t(i)] = float(input.channels[std::size_t(c)][start + std::size_t(i)]);
        WMQ_ProcessData d = WMQ_MakeProcessData(ip.data(), channels, op.data(), channels, n);
        vu->BeginBlock(0);
        core->Process(d);
        vu->EndBlock(n);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                result.output.channels[std::size_t(c)][start + std::size_t(i)] = out[std::size_t(c)][std::size_t(i)];
    }
    core.reset();
    effect.SetVuBuffer(nullptr);
    return result;
}

double MeasureThd(const std::vector<double>& signal, double sampleRate, double frequency, std::size_t skip) {
    if (skip >= signal.size() || !(frequency > 0)) return 0;
    const double period = sampleRate / frequency;
    const auto periods = static_cast<std::size_t>(double(signal.size() - skip) / period);
    const auto n = static_cast<std::size_t>(double(periods) * period);
    auto power = [&](int h) {
        double re = 0, im = 0;
        const double w = 2 * kPi * frequency * h / sampleRate;
        for (std::size_t i = 0; i < n; ++i) {
            re += signal[skip + i] * std::cos(w * double(i));
            im += signal[skip + i] * std::sin(w * double(i));
        }
        return re * re + im * im;
    };
    const double fundamental = power(1);
    if (!(fundamental > 0)) return 0;
    double harmonics = 0;
    for (int h = 2; h <= 10 && frequency * h < sampleRate / 2; ++h) harmonics += power(h);
    return harmonics / fundamental;
}

}  // namespace ampsim
