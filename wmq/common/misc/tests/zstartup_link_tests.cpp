// This module links the framework but refers to nothing of the start-up list: the
// initialisers must have run all the same when it loaded.
#include <gtest/gtest.h>

#include "misc/zstartup.h"

namespace {

TEST(StartupLink, InitialisersRunInAModuleThatNeverRefersToThem) {
    // Step 1: 1 - e^-0.1 = 1 - 0.904837418 = 0.0951625820 in double, 0.0951625854 as float.
    EXPECT_FLOAT_EQ(wmq::gMeterSmoothingCoefficient, 0.0951625854f);
}

}  // namespace
