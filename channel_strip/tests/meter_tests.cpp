#include <gtest/gtest.h>

#include "chstrip_meter.h"

using namespace chstrip;

TEST(ChStripMeter, Quantize13Bit) {
    EXPECT_EQ(Quantize13Bit(1.0f), 8191.0f);
    EXPECT_EQ(Quantize13Bit(0.0f), 0.0f);
    EXPECT_EQ(Quantize13Bit(0.5f), 4096.0f);  // 4095.5 + 0.5
    EXPECT_EQ(Quantize13Bit(0.25f), 2048.0f);  // 2047.75 + 0.5 = 2048.25
    // 0.0300940 * 8191 is 246.4999963 exactly but 246.5 in single precision: 247, not 246.
    EXPECT_EQ(Quantize13Bit(0x1.ed0f68p-6f), 247.0f);
}

TEST(ChStripMeter, Segments) {
    struct Case {
        double value;
        int32_t level, gainReduction;
    } cases[] = {
        {8191, 34, 36}, {8190, 33, 36}, {8189, 33, 35}, {1732, 0, 0}, {1733, 1, 0},
        {5917, 14, 1}, {5916, 14, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelSegment(c.value), c.level) << c.value;
        EXPECT_EQ(GainReductionSegment(c.value), c.gainReduction) << c.value;
    }
}

TEST(ChStripMeter, GainReductionSteps) {
    // u = v + 0.001 below 1. Thresholds: -24, -22, -20 (i 0..2), -18..-9 (3..12),
    // -8.5..-6 (13..18), -17/3..0 dB in thirds (19..36).
    struct Case {
        double v, step;
    } cases[] = {
        {1.0, 1.0},
        {0.5, 17 / 36.0},   // 0.501 = -6.003 dB: reaches -6.5 (i 17), not -6
        {0.1, 2 / 36.0},    // 0.101 = -19.91 dB: reaches -20 (i 2)
        {0.9, 33 / 36.0},   // 0.901 = -0.906 dB: reaches -1 (i 33)
        {0.063, 0.0},       // 0.064 = -23.9 dB: i 0
        {0.05, 0.0},        // below -24 dB
        {0.998, 35 / 36.0}, // 0.999 = -0.0087 dB: reaches -1/3 (i 35)
        {0.079, 1 / 36.0},  // 0.080 = -21.94 dB reaches -22 dB only with the 0.001
        {0.9995, 1.0},      // 1.0005 >= 1
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(GainReductionToMeterStep(c.v), c.step) << c.v;
}

TEST(ChStripMeter, LevelSteps) {
    // u = v + 1e-4; i thresholds reached out of -63 .. -18 (17), -17..-3 (15), 0.9999999999.
    struct Case {
        double v, step;
    } cases[] = {
        {0.0, 0.0},          // -80 dB
        {1.0, 1.0},
        {0.1, 16 / 34.0},    // -19.99 dB: -63 .. -20
        {0.5, 28 / 34.0},    // -6.02 dB: 17 + (-17..-7) 11
        {0.9, 32 / 34.0},    // -0.914 dB: every dB threshold, not 0.9999999999
        {0.99985, 32 / 34.0},  // u 0.99995: still under 0.9999999999
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(LevelToMeterStep(c.v), c.step) << c.v;
}
