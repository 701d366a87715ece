// Dither of the emulated reverb: tiny values added to each input sample.
//
// Two counters, a position (0..126) and a phase (0..127), are shared by every reverb in the
// process. Both start at 0 and advance by one per draw, two draws per frame, so the pair is
// one step count modulo 127 * 128; it is kept in a single atomic, and a block reserves its
// steps with one compare-and-swap. Blocks of concurrent instances interleave in any order.
#pragma once

#include <cstdint>

namespace xhreverb {

inline constexpr uint32_t kDitherPositions = 127;
inline constexpr uint32_t kDitherPhases = 128;

extern const uint8_t kDitherIndex[kDitherPositions];
extern const float kDitherNoise[kDitherPhases];

struct DitherCounters {
    uint32_t position;
    uint32_t phase;
};

// Counters as the next frame of any instance will find them. Any thread.
DitherCounters CurrentDitherCounters();
// Back to the state at load time. For tests, so results do not depend on test order.
void ResetDitherCounters();

// Draws a block's dither values from counters reserved for it.
class DitherSource {
public:
    // Reserves 2 * frames draws of the shared counters. Real-time safe.
    static DitherSource Reserve(uint32_t frames);

    // The frame's left and right values.
    void Next(double& left, double& right) {
        left = static_cast<double>(kDitherNoise[(kDitherIndex[position_] + phase_) & 127u]);
        Step();
        right = static_cast<double>(kDitherNoise[(kDitherIndex[position_] + phase_) & 127u]);
        Step();
    }

private:
    DitherSource(uint32_t position, uint32_t phase) : position_(position), phase_(phase) {}
    void Step() {
        position_ = position_ + 1 == kDitherPositions ? 0 : position_ + 1;
        phase_ = phase_ + 1 == kDitherPhases ? 0 : phase_ + 1;
    }

    uint32_t position_;
    uint32_t phase_;
};

}  // namespace xhreverb
