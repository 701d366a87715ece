// The settings a recalled scene record's bytes, or a setting file's view values, give the
// mixer. A value that names no setting (a damaged or foreign file) gives kKeep: the mixer
// keeps what it has. What the mixer itself writes comes back unchanged.
#pragma once

#include <cstdint>

#include "devparam/effect_kinds.h"

namespace xh::mixer::recall {

inline constexpr int kKeep = -1;
// Sampling-frequency indexes: 0 44100 Hz .. 5 192000 Hz.
inline constexpr int kSamplingFrequencyCount = 6;

// An input's insert point: 0 before, 1 after the channel's processing.
constexpr int insertPoint(uint8_t byte) { return byte <= 1 ? int(byte) : kKeep; }

// An input's effect code: 0 no amp, 1 .. the amp count the amp of that type.
constexpr int effectCode(uint8_t byte) { return byte < devparam::kChannelEffectTypeCount ? int(byte) : kKeep; }

// A mute column's remembered on state: 0 or 1; any other byte (255 among them) remembers
// nothing, which is kKeep as well.
constexpr int rememberedState(uint8_t byte) { return byte <= 1 ? int(byte) : kKeep; }

constexpr int samplingFrequencyIndex(int value) {
    return value >= 0 && value < kSamplingFrequencyCount ? value : kKeep;
}

// Knob or slider mouse control: 0 "Circular", 1 "Linear".
constexpr int mouseControl(int value) { return value == 0 || value == 1 ? value : kKeep; }

}  // namespace xh::mixer::recall
