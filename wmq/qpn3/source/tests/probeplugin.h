// The probe product: the smallest plug-in on the framework's module entry. Its processor
// applies a gain (parameter 0, plain gain = 2 x normalised, so 0.5 passes audio unchanged)
// sample-accurately at the points of a block, reports the block's output peak as output
// parameter 0x10000000 and each note-on's pitch / 127 as output parameter 1, and keeps the
// gain in its state ("PRB1" and a little-endian double). Changes of any other parameter
// raise a framework assertion. Both halves hold a framework
// factory reference while they live. Text commands: "assert" raises a framework assertion,
// "ticks?" answers the timer ticks the controller has seen through the host's run loop.
#pragma once

#include <cstdint>

#include "interfaces/funknown.h"

namespace probe {

inline constexpr uint32_t kGainId = 0;
inline constexpr uint32_t kLastNoteId = 1;
inline constexpr uint32_t kPeakId = 0x10000000;
inline constexpr char kStateMagic[4] = {'P', 'R', 'B', '1'};
inline constexpr int32_t kStateSize = 12;
// The controller's timer on the host run loop.
inline constexpr uint32_t kTimerIntervalMs = 20;

// What the PluginInfo functions answer; tests change it.
struct Description {
    uint32_t uniqueId = 0x50724F62;  // "PrOb"
    const char* name = "Probe Gain";
    const char* alternateName = nullptr;
    const char* processorIdText = nullptr;
    const char* controllerIdText = nullptr;
    const char* vendor = "Teskar";
};
extern Description gDescription;

// Framework factories made and deleted so far.
extern int32_t gFactoriesCreated;
extern int32_t gFactoriesDeleted;

}  // namespace probe
