// Offline render of an amp model: runs a signal through the plug-in core in fixed 32-bit
// blocks, starting from the model's first program with the given parameter values on top.
// Tones and renders go a block at a time too, so a long one needs no more memory than a block.
#pragma once

#include <cstdint>
#include <memory>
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

// The same tone a block at a time.
class ToneGenerator {
public:
    ToneGenerator(double sampleRate, double seconds, double frequency, double levelDb);
    uint64_t Frames() const { return frames_; }
    // The next frames, at most `frames`, into block[0..1][0..]: how many (0 at the end).
    size_t Next(std::vector<std::vector<double>>& block, size_t frames);

private:
    double rate_, frequency_, amplitude_;
    uint64_t frames_ = 0, done_ = 0;
};

// The input's rate is the core's rate; the first two channels are processed (a mono input
// runs as a mono instance and gives one channel).
AmpRenderResult RenderAmp(const xhwav::WavData& input, const AmpRenderOptions& options);

// The render of RenderAmp a piece at a time: the pieces of a signal give the samples its
// whole render does.
class AmpRenderer {
public:
    AmpRenderer();
    ~AmpRenderer();
    AmpRenderer(const AmpRenderer&) = delete;
    AmpRenderer& operator=(const AmpRenderer&) = delete;

    // False with RenderAmp's message for a model, input or block size it refuses.
    bool Start(double sampleRate, size_t channels, const AmpRenderOptions& options, std::string& error);
    size_t OutputChannels() const { return channels_; }
    // The frames a piece best holds: whole blocks, about 4096 frames.
    size_t PieceFrames() const { return pieceFrames_; }
    // in[c][0..frames) through the core into out[c][0..frames) of the output's channels. A
    // piece holds whole blocks, bar the last piece of the signal.
    void Process(const std::vector<std::vector<double>>& in, size_t frames, std::vector<std::vector<double>>& out);

    struct Core;

private:
    std::unique_ptr<Core> core_;
    size_t channels_ = 0, pieceFrames_ = 0, blockSize_ = 0;
};

// Models by name: "clean", "drive", "lead", "crunch" (or in capitals).
bool ParseAmpModel(const std::string& name, AmpModel& model);

// Total harmonic distortion of a channel: the power of harmonics 2..10 over the power of
// the fundamental, measured over whole periods from `skip` samples on.
double MeasureThd(const std::vector<double>& signal, double sampleRate, double frequency, std::size_t skip);

}  // namespace ampsim
