/*
 * Checks, once the module has loaded, that the start-up steps carry strictly rising numbers and
 * that their effects are visible: the smoothing coefficient is computed, the class id is filled
 * and the singleton registry is not terminated.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/source/fobject.h"
#include "base/source/fsingleton.h"
#include "misc/zstartup.h"

namespace {

TEST(Startup, ListIsInOrderAndHasRunAtLoad) {
    int32_t last = 0;
    for (const wmq::StartupStep& step : wmq::StartupSteps()) {
        EXPECT_GT(step.number, last) << step.object;
        last = step.number;
    }
    EXPECT_FLOAT_EQ(wmq::gMeterSmoothingCoefficient, 0.0951625854f);
    EXPECT_EQ(wmq::gMeterSmoothingCoefficient, float(1.0 - std::exp(-0.1)));
    EXPECT_TRUE(Kestrafin::FObject::iid.isValid());
    EXPECT_FALSE(Kestrafin::SingletonRegistry::isTerminated());
}

}  // namespace
