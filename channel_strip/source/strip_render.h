// Offline render of the channel-strip core: runs a signal through a mono or stereo core in
// fixed blocks of 32- or 64-bit samples and collects the meter values after every block.
#pragma once

#include <cstdint>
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

// "first_sample,seconds,gain_reduction,level0,level1" and one line per block.
std::string MetersToCsv(const std::vector<MeterRow>& rows, double sampleRate);

}  // namespace chstrip
