// Offline rendering through the reverb calculator and register machine, for tools and tests.
// Not for the audio thread: it allocates the machine's delay memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "xhreverb/fx_sreverb.h"

namespace xhreverb {

// The eleven sound parameters (Reverb Time .. Mix) as plain integer steps.
using ReverbValues = std::array<uint16_t, 11>;

// Program 0 of the build of a type: "Large Hall", "Warm Room" or "Plate1".
struct ReverbProgram {
    const char* name;
    ReverbValues values;
};
const ReverbProgram& FactoryProgram(int16_t type);

struct ReverbSettings {
    int16_t type = kReverbHall;
    ReverbValues values{};
    uint32_t rate = 44100;
};

// Runs interleaved stereo input (2 * frames doubles) through a fresh reverb and returns the
// interleaved output with tailFrames of silence appended to the input. The input is taken as
// the plug-in takes it: a sample that is not finite is silence, one beyond 16 in size is held
// at 16 of its sign.
std::vector<double> RenderReverb(const ReverbSettings& settings, const std::vector<double>& input,
                                 uint32_t tailFrames, int32_t blockFrames = 512);
class CEmuSReverb;

// The render of RenderReverb a piece at a time, so a long signal needs no more memory than a
// piece: pieces of whole blocks (bar the last) give the samples the whole render gives.
class ReverbRenderer {
public:
    explicit ReverbRenderer(const ReverbSettings& settings, int32_t blockFrames = 512);
    ~ReverbRenderer();
    ReverbRenderer(const ReverbRenderer&) = delete;
    ReverbRenderer& operator=(const ReverbRenderer&) = delete;

    size_t BlockFrames() const { return block_; }
    // 2 * frames doubles of interleaved input, taken as RenderReverb takes it, into
    // 2 * frames of output.
    void Process(const double* in, double* out, size_t frames);

private:
    std::unique_ptr<CEmuSReverb> machine_;
    std::unique_ptr<CFxSReverb> calc_;
    size_t block_;
    std::vector<double> in_;
};

// Response to a unit impulse on both inputs, frames long.
std::vector<double> RenderImpulse(const ReverbSettings& settings, uint32_t frames);

}  // namespace xhreverb
