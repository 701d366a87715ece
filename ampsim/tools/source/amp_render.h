// Offline render of an amp model: runs a signal through the plug-in core in fixed 32-bit
// blocks, starting from the model's first program with the given parameter values on top.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "amp_model.h"
#include "wav_file.h"

namespace ampsim {

// Block sizes the render takes.
inline constexpr int32_t kMinRenderBlock = 1;
inline constexpr int32_t kMaxRenderBlock = 8192;

struct AmpRenderOptions {
    AmpModel model = kAmpClean;
    int32_t blockSize = 64;
    // (parameter index, plain value), applied in order after the first program.
    std::vector<std::pair<int32_t, float>> parameters;
};

struct AmpRenderResult {
    xhwav::WavData output;  // two channels at the input's rate
    std::string error;      // empty on success
};

// A sine of `frequency` Hz with the given peak level in dBFS on two channels; no frames
// when the length is not a number or longer than an hour at 384 kHz.
xhwav::WavData MakeTone(double sampleRate, double seconds, double frequency, double levelDb);

// The input's rate is the core's rate; the first two channels are processed (a mono input
// runs as a mono instance and gives one channel).
AmpRenderResult RenderAmp(const xhwav::WavData& input, const AmpRenderOptions& options);

// Models by name: "clean", "drive", "lead", "crunch" (or in capitals).
bool ParseAmpModel(const std::string& name, AmpModel& model);

// Total harmonic distortion of a channel: the power of harmonics 2..10 over the power of
// the fundamental, measured over whole periods from `skip` samples on.
double MeasureThd(const std::vector<double>& signal, double sampleRate, double frequency, std::size_t skip);

}  // namespace ampsim
