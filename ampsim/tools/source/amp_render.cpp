/*
 * Makes sine tones, runs double-precision signals through an amp core in 32-bit float blocks, and
 * measures the harmonic power of the result. RenderAmp hands a whole signal to one AmpRenderer;
 * for a long signal, call Start once and then Process for each piece in order, since the same core
 * serves every piece. Start must have succeeded first, because Process uses the core without
 * checking that it exists. Each piece except the last must be a multiple of the block size, or the
 * block boundaries move.
 */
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

ToneGenerator::ToneGenerator(double sampleRate, double seconds, double frequency, double levelDb)
    : rate_(sampleRate), frequency_(frequency), amplitude_(std::pow(10.0, levelDb / 20)) {
    // An hour at 384 kHz at most; anything beyond (or not a number) gives no frames.
    const double frames = sampleRate * seconds;
    // The range test comes before the cast because converting an out-of-range double to an integer
    // is undefined. NaN fails the comparisons, and a fraction of a frame is dropped.
    frames_ = frames > 0 && frames <= 384000.0 * 3600 ? static_cast<uint64_t>(frames) : 0;
}

std::size_t ToneGenerator::Next(std::vector<std::vector<double>>& block, std::size_t frames) {
    // done_ never passes frames_, so the subtraction cannot wrap. A 480-frame tone asked for 200
    // at a time gives 200, 200, 80 and then 0.
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(frames, frames_ - done_));
    block.resize(2);
    // Channels only grow, so after a short last block they still hold old samples past n. Callers
    // must go by the returned count, not the vector size.
    for (std::vector<double>& channel : block)
        if (channel.size() < n) channel.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The phase comes from the absolute frame index rather than a running sum, so the samples
        // don't depend on how the tone is cut into blocks.
        const double x = amplitude_ * std::sin(2 * kPi * frequency_ * double(done_ + k) / rate_);
        block[0][k] = block[1][k] = x;
    }
    done_ += n;
    return n;
}

xhwav::WavData MakeTone(double sampleRate, double seconds, double frequency, double levelDb) {
    ToneGenerator tone(sampleRate, seconds, frequency, levelDb);
    xhwav::WavData w;
    w.sampleRate = sampleRate;
    tone.Next(w.channels, static_cast<std::size_t>(tone.Frames()));
    return w;
}

// Only the two listed spellings match: "Clean" is refused. On failure `model` keeps its value.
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

// One model's core with its effect and meters.
struct AmpRenderer::Core {
    // Values go in from the first program, then from the options, so an option overrides the
    // program and the last of two options for one index wins.
    Core(AmpModel model, double sampleRate, int32_t channels, const AmpRenderOptions& options) : channels(channels) {
        vu = new ZVuBuffer(kAmpMeterChannels, 0.0f);
        effect.SetVuBuffer(vu);  // the effect owns it
        core = MakeCore(model, &effect);
        const AmpParameterModel& parameters = GetAmpParameterModel(model);
        for (int32_t i = 0; i < parameters.parameterCount; ++i) core->SetParameter(i, parameters.programs[0].values[i]);
        for (const auto& [index, value] : options.parameters) core->SetParameter(index, value);
        core->SetSampleRate(sampleRate);
        in.assign(std::size_t(channels), std::vector<float>(std::size_t(options.blockSize)));
        out = in;
        for (int32_t c = 0; c < channels; ++c) {
            ip.push_back(in[std::size_t(c)].data());
            op.push_back(out[std::size_t(c)].data());
        }
    }
    // The core was built with a pointer to `effect`, so it goes first, while the effect still has
    // its meter buffer.
    ~Core() {
        core.reset();
        effect.SetVuBuffer(nullptr);
    }

    // Declared before `effect`, whose initializer takes its address.
    OfflineWrapper wrapper;
    ZOldEffect effect{&wrapper};
    ZVuBuffer* vu = nullptr;
    std::unique_ptr<ZOldPluginCore> core;
    int32_t channels;
    std::vector<std::vector<float>> in, out;
    // These point into the buffers of `in` and `out`, which must therefore not be resized after
    // construction.
    std::vector<float*> ip, op;
};

namespace {

// Frames a piece of the render holds: whole blocks, about this many.
constexpr std::size_t kPieceFrames = 4096;

}  // namespace

AmpRenderer::AmpRenderer() = default;
AmpRenderer::~AmpRenderer() = default;

// The old core is dropped before any check, so a refused Start leaves none behind and a successful
// one begins with a fresh core.
bool AmpRenderer::Start(double sampleRate, std::size_t channels, const AmpRenderOptions& options, std::string& error) {
    core_.reset();
    if (options.model < kAmpClean || options.model >= kAmpKindCount) {
        error = "no such model";
        return false;
    }
    // The range is written as a negated test so that a NaN rate is refused too.
    if (channels == 0 || !(sampleRate >= 8000 && sampleRate <= 384000)) {
        error = "the input needs at least one channel and a rate of 8000 to 384000 Hz";
        return false;
    }
    if (options.blockSize < kMinRenderBlock || options.blockSize > kMaxRenderBlock) {
        error = "block size must be 1 to 8192";
        return false;
    }
    channels_ = std::min<std::size_t>(2, channels);
    blockSize_ = std::size_t(options.blockSize);
    // Rounds down to whole blocks: a block size of 100 gives 4000 frames, 64 gives 4096, and 5000
    // gives one block of 5000.
    pieceFrames_ = blockSize_ >= kPieceFrames ? blockSize_ : kPieceFrames / blockSize_ * blockSize_;
    core_ = std::make_unique<Core>(options.model, sampleRate, int32_t(channels_), options);
    return true;
}

void AmpRenderer::Process(const std::vector<std::vector<double>>& input, std::size_t frames,
                          std::vector<std::vector<double>>& output) {
    Core& k = *core_;
    output.resize(channels_);
    for (std::vector<double>& channel : output)
        if (channel.size() < frames) channel.resize(frames);
    // A call's last block may be short: 80 frames after four blocks of 100 for 480. The next call
    // starts a new block, which is why only the signal's last piece may end this way.
    for (std::size_t start = 0; start < frames; start += blockSize_) {
        const auto n = static_cast<int32_t>(std::min(blockSize_, frames - start));
        for (int32_t c = 0; c < k.channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                k.in[std::size_t(c)][std::size_t(i)] = float(input[std::size_t(c)][start + std::size_t(i)]);
        WMQ_ProcessData d = WMQ_MakeProcessData(k.ip.data(), k.channels, k.op.data(), k.channels, n);
        k.vu->BeginBlock(0);
        k.core->Process(d);
        k.vu->EndBlock(n);
        for (int32_t c = 0; c < k.channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                output[std::size_t(c)][start + std::size_t(i)] = k.out[std::size_t(c)][std::size_t(i)];
    }
}

AmpRenderResult RenderAmp(const xhwav::WavData& input, const AmpRenderOptions& options) {
    AmpRenderResult result;
    AmpRenderer renderer;
    // Start refuses an input without channels, so channels[0] below exists. Only channels that are
    // rendered have their lengths compared.
    if (!renderer.Start(input.sampleRate, input.channels.size(), options, result.error)) return result;
    const std::size_t frames = input.channels[0].size();
    for (std::size_t c = 1; c < renderer.OutputChannels(); ++c)
        if (input.channels[c].size() != frames) {
            result.error = "channels differ in length";
            return result;
        }
    result.output.sampleRate = input.sampleRate;
    renderer.Process(input.channels, frames, result.output.channels);
    return result;
}

// Correlates the signal with a cosine and a sine at each harmonic. The result is a ratio of
// powers, not amplitudes: one harmonic at a tenth of the fundamental's amplitude gives 0.01.
double MeasureThd(const std::vector<double>& signal, double sampleRate, double frequency, std::size_t skip) {
    if (skip >= signal.size() || !(frequency > 0)) return 0;
    const double period = sampleRate / frequency;
    const auto periods = static_cast<std::size_t>(double(signal.size() - skip) / period);
    // Whole periods keep the fundamental from leaking into the harmonics. At 44100 Hz and 1000 Hz
    // a period is 44.1 samples, so 100 samples hold 2 periods and n is 88.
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
    // Silence, or less than one period, has no fundamental to divide by and gives 0.
    if (!(fundamental > 0)) return 0;
    double harmonics = 0;
    // Harmonics at or above half the sample rate are left out: 3000 Hz at 48000 Hz stops after the
    // seventh, 21000 Hz.
    for (int h = 2; h <= 10 && frequency * h < sampleRate / 2; ++h) harmonics += power(h);
    return harmonics / fundamental;
}

}  // namespace ampsim
