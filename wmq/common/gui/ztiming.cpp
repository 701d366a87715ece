/*
 * Keeps one percentage, 1 at least, and scales intervals by it: at 50, 2000 ms becomes 1000.
 */
#include "gui/ztiming.h"

#include <algorithm>

namespace {

int32_t gTimeScalePercent = 100;

}  // namespace

void ZSetTimeScalePercent(int32_t inPercent) {
    gTimeScalePercent = std::max<int32_t>(inPercent, 1);
}

int32_t ZGetTimeScalePercent() {
    return gTimeScalePercent;
}

uint32_t ZScaledTime(uint32_t inMs) {
    return uint32_t(uint64_t(inMs) * uint64_t(gTimeScalePercent) / 100);
}
