/*
 * Renders stereo audio offline through the reverb machine, block by block. A renderer sets the
 * sample rate and the parameters once, then filters its input into a scratch buffer and hands that
 * to the calculator. The free functions build a fresh renderer for each call, so no renderer state
 * passes from one render to the next.
 */
#include "xhreverb/render.h"

#include <algorithm>
#include <memory>

#include "wmq/dsp/dsp_guards.h"
#include "xhreverb/emu_sreverb.h"

namespace xhreverb {

const ReverbProgram& FactoryProgram(int16_t type) {
    static const ReverbProgram kPrograms[3] = {
        {"Large Hall", {23, 2, 27, 29, 10, 4, 50, 8, 12, 32, 127}},
        {"Warm Room", {6, 2, 15, 15, 8, 6, 47, 7, 11, 32, 127}},
        {"Plate1", {21, 2, 5, 18, 8, 12, 52, 9, 10, 32, 127}},
    };
    return kPrograms[type == kReverbRoom ? 1 : type == kReverbPlate ? 2 : 0];
}

// Members are built in the order the class declares them, so machine_ must be declared before
// calc_, which takes its pointer. The block is at least 1 frame, as Process would never advance
// with 0.
ReverbRenderer::ReverbRenderer(const ReverbSettings& settings, int32_t blockFrames)
    : machine_(std::make_unique<CEmuSReverb>()),
      calc_(std::make_unique<CFxSReverb>(machine_.get(), settings.type)),
      block_(static_cast<size_t>(std::max<int32_t>(blockFrames, 1))) {
    calc_->SetSampleRate(settings.rate);
    for (uint8_t i = 0; i < settings.values.size(); ++i) {
        calc_->SetParameterByIndex(i, settings.values[i]);
    }
}

ReverbRenderer::~ReverbRenderer() = default;

void ReverbRenderer::Process(const double* in, double* out, size_t frames) {
    // Taken as the plug-in takes it: the machine would carry a sample that is not finite to
    // the output.
    in_.resize(2 * std::min(frames, block_));
    for (size_t done = 0; done < frames; done += block_) {
        // The last block may be short: 1000 frames in blocks of 512 run as 512 and 488.
        const size_t n = std::min(block_, frames - done);
        std::transform(in + 2 * done, in + 2 * (done + n), in_.begin(), [](double v) { return wmq::CeiledInput(v); });
        calc_->Process(in_.data(), out + 2 * done, static_cast<int32_t>(n));
    }
}

std::vector<double> RenderReverb(const ReverbSettings& settings, const std::vector<double>& input,
                                 uint32_t tailFrames, int32_t blockFrames) {
    // An odd last sample is dropped: 5 samples and a tail of 3 give 2 + 3 = 5 frames. The tail is
    // silent input that lets the reverb ring out.
    const size_t frames = input.size() / 2 + tailFrames;
    std::vector<double> in(2 * frames, 0.0), out(2 * frames, 0.0);
    std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(input.size() / 2 * 2), in.begin());
    ReverbRenderer(settings, blockFrames).Process(in.data(), out.data(), frames);
    return out;
}

std::vector<double> RenderImpulse(const ReverbSettings& settings, uint32_t frames) {
    const std::vector<double> impulse = {1.0, 1.0};
    // The impulse is itself one frame, hence the minus one; a request for 0 frames still returns
    // 1.
    return RenderReverb(settings, impulse, frames > 0 ? frames - 1 : 0);
}

}  // namespace xhreverb
