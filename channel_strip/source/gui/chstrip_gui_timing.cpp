/*
 * Keeps one process-wide percentage and scales intervals by it, in 64 bits and rounding toward
 * zero: 150 ms at 25 percent gives 37 ms.
 */
#include "chstrip_gui_timing.h"

#include <atomic>

namespace chstrip::gui {

namespace {
std::atomic<int32_t> gTimeScalePercent{100};
}

void SetTimeScalePercent(int32_t inPercent) {
    gTimeScalePercent.store(inPercent > 0 ? inPercent : 100, std::memory_order_relaxed);
}

int32_t GetTimeScalePercent() {
    return gTimeScalePercent.load(std::memory_order_relaxed);
}

int32_t Scaled(int32_t inMs) {
    return int32_t(int64_t(inMs) * GetTimeScalePercent() / 100);
}

}  // namespace chstrip::gui
