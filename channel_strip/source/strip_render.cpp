/*
 * Runs audio through a channel-strip core without a host and records its meters. Start checks the
 * input and builds one of four cores, by layout and sample size; Process then cuts each piece into
 * blocks, and the core converts, processes and meters them one by one. The core and the frame
 * count live on between pieces, so a signal cut at block boundaries renders as it would whole.
 * RenderStrip does all this in one call.
 */
#include "strip_render.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "channel_strip.h"
#include "quiet_wrapper.h"
#include "dsp/wmqprocessblock.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"

namespace chstrip {

// One core of a layout and sample size, with its effect and meters.
struct StripRenderer::Core {
    virtual ~Core() = default;
    // Frames at..at + n of in through the core into out, and the meters after them.
    virtual void Block(const std::vector<std::vector<double>>& in, size_t at, int32_t n,
                       std::vector<std::vector<double>>& out, MeterRow& row) = 0;
};

namespace {

template <bool kStereo, typename T>
class CoreOf final : public StripRenderer::Core {
public:
    // A stereo core given a single input channel runs with one channel in and out. The sample
    // buffers are sized once here, so the pointers kept in ip_ and op_ stay valid.
    CoreOf(double sampleRate, size_t inputChannels, const RenderOptions& options)
        : channels_(kStereo && inputChannels >= 2 ? 2 : 1) {
        vu_ = new ZVuBuffer(3, 0.0f);
        effect_.SetVuBuffer(vu_);  // the effect owns it
        core_.emplace(&effect_);
        core_->DoSetSampleRate(sampleRate);
        for (const auto& [id, step] : options.steps) core_->DoSetParameter(id, step);
        core_->DoActivate();
        in_.assign(size_t(channels_), std::vector<T>(size_t(options.blockSize), T(0)));
        out_ = in_;
        for (int32_t c = 0; c < channels_; ++c) {
            ip_.push_back(in_[size_t(c)].data());
            op_.push_back(out_[size_t(c)].data());
        }
    }
    ~CoreOf() override {
        core_.reset();
        effect_.SetVuBuffer(nullptr);
    }

    // n must not exceed the block size, the length of in_ and out_; Process sees to that. The
    // meters are read after the core has run.
    void Block(const std::vector<std::vector<double>>& in, size_t at, int32_t n, std::vector<std::vector<double>>& out,
               MeterRow& row) override {
        for (int32_t c = 0; c < channels_; ++c)
            for (int32_t i = 0; i < n; ++i) in_[size_t(c)][size_t(i)] = T(in[size_t(c)][at + size_t(i)]);
        WMQ_ProcessData d = WMQ_MakeProcessData(ip_.data(), channels_, op_.data(), channels_, n);
        core_->Process(d);
        for (int32_t c = 0; c < channels_; ++c)
            for (int32_t i = 0; i < n; ++i) out[size_t(c)][at + size_t(i)] = out_[size_t(c)][size_t(i)];
        vu_->Flush();
        row.gainReduction = vu_->GetValue(0);
        row.level0 = vu_->GetValue(1);
        row.level1 = vu_->GetValue(2);
    }

private:
    // Declaration order matters: effect_ takes the address of wrapper_, and core_ that of effect_,
    // so each is destroyed before what it points to.
    QuietWrapper wrapper_;
    ZOldEffect effect_{&wrapper_};
    ZVuBuffer* vu_ = nullptr;
    std::optional<Channel_StripT<kStereo>> core_;
    int32_t channels_;
    std::vector<std::vector<T>> in_, out_;
    std::vector<T*> ip_, op_;
};

// to_chars ignores the locale, so the decimal separator is a point and cannot be mistaken for the
// comma between fields; 0.5 becomes 0.500000.
void AppendNumber(std::string& s, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    s.append(buf, r.ptr);
}

// Frames a piece of the render holds: whole blocks, about this many.
constexpr size_t kPieceFrames = 4096;

}  // namespace

SignalGenerator::SignalGenerator(const SignalOptions& o) : options_(o) {
    const double length = o.seconds * o.sampleRate;
    // A NaN or infinite length fails these tests and gives 0 frames. Below 9e15 a double still
    // holds each whole number exactly. Half a second at 48000 Hz gives 24000.
    frames_ = length >= 1 && length < 9e15 ? uint64_t(std::llround(length)) : 0;
    channels_ = size_t(o.channels > 0 ? o.channels : 1);
    amplitude_ = std::pow(10.0, o.levelDb / 20);
}

// The block grows but never shrinks, so only the first n frames of each channel are new.
size_t SignalGenerator::Next(std::vector<std::vector<double>>& block, size_t frames) {
    const size_t n = size_t(std::min<uint64_t>(frames, frames_ - done_));
    block.resize(channels_);
    for (std::vector<double>& channel : block)
        if (channel.size() < n) channel.resize(n);
    const SignalOptions& o = options_;
    const double a = amplitude_;
    const double twoPi = 2 * std::numbers::pi;
    for (size_t k = 0; k < n; ++k) {
        const double t = double(done_ + k) / o.sampleRate;
        double x = 0;
        switch (o.kind) {
        case TestSignal::kTone: x = a * std::sin(twoPi * o.frequency * t); break;
        case TestSignal::kSweep: {
            // Exponential sweep from frequency to endFrequency over the length.
            const double f = o.frequency * std::pow(o.endFrequency / o.frequency, t / std::fmax(o.seconds, 1e-9));
            // The phase is summed from frame to frame and kept between calls, since the frequency
            // changes; fmod holds it within one turn so precision does not fade. From 1000 to
            // 20000 Hz, halfway gives 1000 * sqrt(20), about 4472 Hz.
            x = a * std::sin(phase_);
            phase_ = std::fmod(phase_ + twoPi * f / o.sampleRate, twoPi);
            break;
        }
        case TestSignal::kNoise:
            // The arithmetic wraps at 32 bits. The top 24 bits, 0 to 16777215, map to -1 up to
            // just below 1, so 8388608 gives 0.
            seed_ = seed_ * 1664525u + 1013904223u;
            x = a * (double(seed_ >> 8) / 8388608.0 - 1.0);
            break;
        }
        for (std::vector<double>& channel : block) channel[k] = x;
    }
    done_ += n;
    return n;
}

xhwav::WavData MakeSignal(const SignalOptions& o) {
    SignalGenerator generator(o);
    xhwav::WavData w;
    w.sampleRate = o.sampleRate;
    generator.Next(w.channels, size_t(generator.Frames()));
    return w;
}

// Defined here, where Core is complete: unique_ptr needs the full type to delete it.
StripRenderer::StripRenderer() = default;
StripRenderer::~StripRenderer() = default;

bool StripRenderer::Start(double sampleRate, size_t channels, uint64_t frames, const RenderOptions& options,
                          std::string& error) {
    core_.reset();
    if (channels == 0 || frames == 0) {
        error = "no input samples";
        return false;
    }
    // The negated range refuses a NaN rate too.
    if (!(sampleRate >= 8000 && sampleRate <= 768000)) {
        error = "sample rate out of range";
        return false;
    }
    if (options.blockSize < kMinRenderBlock || options.blockSize > kMaxRenderBlock) {
        error = "block size out of range";
        return false;
    }
    if (options.stereo) {
        if (options.sixtyFourBit) core_ = std::make_unique<CoreOf<true, double>>(sampleRate, channels, options);
        else core_ = std::make_unique<CoreOf<true, float>>(sampleRate, channels, options);
    } else {
        if (options.sixtyFourBit) core_ = std::make_unique<CoreOf<false, double>>(sampleRate, channels, options);
        else core_ = std::make_unique<CoreOf<false, float>>(sampleRate, channels, options);
    }
    // Must follow the same rule as channels_ in CoreOf, which writes that many outputs.
    outputChannels_ = options.stereo && channels >= 2 ? 2 : 1;
    blockSize_ = size_t(options.blockSize);
    // A block size of 100 gives 40 * 100 = 4000 frames, 64 gives 4096, and 5000 gives one block of
    // 5000.
    pieceFrames_ = blockSize_ >= kPieceFrames ? blockSize_ : kPieceFrames / blockSize_ * blockSize_;
    done_ = 0;
    return true;
}

// Needs a Start that returned true. With blocks of 64, 130 frames run as 64, 64 and 2; a short
// block before the end would shift the later block boundaries.
void StripRenderer::Process(const std::vector<std::vector<double>>& in, size_t frames,
                            std::vector<std::vector<double>>& out, std::vector<MeterRow>& meters) {
    out.resize(outputChannels_);
    for (std::vector<double>& channel : out)
        if (channel.size() < frames) channel.resize(frames);
    for (size_t at = 0; at < frames; at += blockSize_) {
        const int32_t n = int32_t(std::min(blockSize_, frames - at));
        MeterRow row;
        row.firstSample = int64_t(done_ + at);
        core_->Block(in, at, n, out, row);
        meters.push_back(row);
    }
    done_ += frames;
}

RenderResult RenderStrip(const xhwav::WavData& input, const RenderOptions& options) {
    RenderResult result;
    const size_t frames = input.channels.empty() ? 0 : input.channels[0].size();
    StripRenderer renderer;
    if (!renderer.Start(input.sampleRate, input.channels.size(), frames, options, result.error)) return result;
    // Only the channels the core reads are compared, so a third channel of another length is no
    // error. Block reads up to frames samples from each, so this comes before Process.
    for (size_t c = 1; c < renderer.OutputChannels(); ++c) {
        if (input.channels[c].size() != frames) {
            result.error = "channels differ in length";
            return result;
        }
    }
    result.output.sampleRate = input.sampleRate;
    renderer.Process(input.channels, frames, result.output.channels, result.meters);
    return result;
}

std::string MetersCsvHeader() {
    return "first_sample,seconds,gain_reduction,level0,level1\n";
}

void AppendMeterRow(std::string& s, const MeterRow& r, double sampleRate) {
    s += std::to_string(r.firstSample);
    s += ',';
    AppendNumber(s, double(r.firstSample) / sampleRate);
    for (float v : {r.gainReduction, r.level0, r.level1}) {
        s += ',';
        AppendNumber(s, v);
    }
    s += '\n';
}

std::string MetersToCsv(const std::vector<MeterRow>& rows, double sampleRate) {
    std::string s = MetersCsvHeader();
    for (const MeterRow& r : rows) AppendMeterRow(s, r, sampleRate);
    return s;
}

}  // namespace chstrip
