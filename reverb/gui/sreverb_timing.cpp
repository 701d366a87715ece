/*
 * Keeps one percentage for the whole process and scales the editor's intervals by it.
 */
#include "sreverb_timing.h"

#include <atomic>

namespace sreverb {

namespace {

std::atomic<int32_t> gPercent{100};

}  // namespace

void SetTimeScalePercent(int32_t inPercent) {
    gPercent.store(inPercent < 1 ? 1 : inPercent, std::memory_order_relaxed);
}

uint32_t Scaled(uint32_t inMs) {
    // Multiplied in 64 bits, then rounded down: 15 ms at 50 percent gives 7.
    return uint32_t(uint64_t(inMs) * uint64_t(gPercent.load(std::memory_order_relaxed)) / 100u);
}

}  // namespace sreverb
