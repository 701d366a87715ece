// Offline render of the channel-strip core: runs a signal through a mono or stereo core in
// fixed blocks of 32- or 64-bit samples and collects the meter values after every block.
// Signals and renders go a block at a time, so a long one needs no more memory than a block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wav_file.h"

namespace chstrip {

enum class TestSignal { kTone, kSweep, kNoise };

struct SignalOptions {
    TestSignal kind = TestSignal::kTone;
    double sampleRate = 48000;
    double seconds = 1.0;
    double levelDb = -10.0;     // peak level in dBFS
    double frequency = 1000.0;  // tone; sweep start
    double endFrequency = 20000.0;
    int32_t channels = 2;
};

// Generated test signal; the same samples on every channel (noise is seeded, so repeatable).
xhwav::WavData MakeSignal(const SignalOptions& options);

// The same signal a block at a time.
class SignalGenerator {
public:
    explicit SignalGenerator(const SignalOptions& options);
    // No frames for a length that is not a positive, representable number of frames.
    uint64_t Frames() const { return frames_; }
    size_t Channels() const { return channels_; }
    // The next frames, at most `frames`, into block[c][0..]: how many (0 at the end).
    size_t Next(std::vector<std::vector<double>>& block, size_t frames);

private:
    SignalOptions options_;
    uint64_t frames_ = 0, done_ = 0;
    size_t channels_ = 1;
    double amplitude_ = 0, phase_ = 0;
    uint32_t seed_ = 22222;
};

// Block sizes the render takes.
inline constexpr int32_t kMinRenderBlock = 1;
inline constexpr int32_t kMaxRenderBlock = 65536;

struct RenderOptions {
    bool stereo = true;
    bool sixtyFourBit = true;
    int32_t blockSize = 64;
    // (parameter id, plain step), applied in order before the first block.
    std::vector<std::pair<int32_t, float>> steps;
};

struct MeterRow {
    int64_t firstSample = 0;
    float gainReduction = 0, level0 = 0, level1 = 0;
};

struct RenderResult {
    xhwav::WavData output;
    std::vector<MeterRow> meters;
    std::string error;  // empty on success
};

// The input's rate is the core's rate; one or two channels are processed (a stereo core
// takes the first two channels, a mono core the first).
RenderResult RenderStrip(const xhwav::WavData& input, const RenderOptions& options);

// The render of RenderStrip a piece at a time: the pieces of a signal give the samples and
// meter rows its whole render does.
class StripRenderer {
public:
    StripRenderer();
    ~StripRenderer();
    StripRenderer(const StripRenderer&) = delete;
    StripRenderer& operator=(const StripRenderer&) = delete;

    // False with RenderStrip's message for an input it refuses: no frames or channels, a rate
    // outside 8000..768000 Hz, a block size out of range.
    bool Start(double sampleRate, size_t channels, uint64_t frames, const RenderOptions& options, std::string& error);
    size_t OutputChannels() const { return outputChannels_; }
    // The frames a piece best holds: whole blocks, about 4096 frames.
    size_t PieceFrames() const { return pieceFrames_; }
    // in[c][0..frames) of the input's channels through the core into out[c][0..frames) of
    // the output's, one meter row per block appended to meters. A piece holds whole blocks,
    // bar the last piece of the signal.
    void Process(const std::vector<std::vector<double>>& in, size_t frames, std::vector<std::vector<double>>& out,
                 std::vector<MeterRow>& meters);

    struct Core;

private:
    std::unique_ptr<Core> core_;
    size_t outputChannels_ = 0, pieceFrames_ = 0, blockSize_ = 0;
    uint64_t done_ = 0;
};

// "first_sample,seconds,gain_reduction,level0,level1" and one line per block.
std::string MetersToCsv(const std::vector<MeterRow>& rows, double sampleRate);
// The same: its first line, and one row's line appended to `csv`.
std::string MetersCsvHeader();
void AppendMeterRow(std::string& csv, const MeterRow& row, double sampleRate);

}  // namespace chstrip
