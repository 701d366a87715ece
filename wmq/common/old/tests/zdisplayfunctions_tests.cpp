/*
 * Checks the display texts, the value scales and the step helpers against fixed numbers. Each text
 * function is called through Text, which returns what was written as a string. The continuous
 * scales are tested in pairs, by taking a normalized value out and back again. The integer scales
 * and step helpers lose detail, so they are checked with inputs at their rounding, wrapping and
 * clamping edges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "comma_locale.h"
#include "old/zdisplayfunctions.h"

namespace {

// The text functions take no buffer length, so the buffer has to be larger than the longest text;
// 256 bytes also hold the 39 integer digits of the largest float.
std::string Text(ZToTextFunc f, float v) {
    char buffer[256] = {};
    f(v, buffer);
    return buffer;
}

// 32768 wraps to -32768 in the 16-bit text, while 40000 passes unchanged through the 32-bit one.
// -0.04 rounds to zero but keeps its sign, and 0.5 in the nine-plus-one text is 0.5 * 9 + 1 = 5.5.
TEST(DisplayFunctions, TextsAreFixedWhateverTheLocale) {
    struct Case {
        ZToTextFunc f;
        float v;
        const char* expected;
    } cases[] = {
        {TextFixed10_3, 12.5f, "    12.500"},
        {TextFixed10_2, -3.25f, "     -3.25"},
        {TextFixed6_2, 1.005f, "  1.00"},  // 1.005f is just below 1.005
        {TextFixed5_3, 0.5f, "0.500"},
        {TextFixed5_2, 2.0f, " 2.00"},
        {TextFixed5_1, -0.04f, " -0.0"},
        {TextInt16, 32768.0f, "-32768"},
        {TextInt16, -7.9f, "-7"},
        {TextInt32, 40000.0f, "40000"},
        {TextInt32, -2147483648.0f, "-2147483648"},
        {TextInt16Zero3, 7.0f, "007"},
        {TextInt16Zero3, -5.0f, "-05"},
        {TextInt16Width2, 3.0f, " 3"},
        {TextTimes10Fixed5_2, 0.25f, " 2.50"},
        {TextNinePlusOneFixed5_2, 0.5f, " 5.50"},
        {TextFixed10_3OrEmpty, -54.0f, "[]"},
        {TextFixed10_3OrEmpty, -53.999f, "   -53.999"},
        {TextNinePlusOneFixed10_3, 1.0f, "    10.000"},
        {TextTimes10Fixed10_3, 1.5f, "    15.000"},
    };
    // A host with a comma locale must not change the texts.
    const wmqtest::CommaLocale commaLocale;
    // Text returns a std::string, so this compares characters and not pointers.
    for (const Case& c : cases) EXPECT_EQ(Text(c.f, c.v), c.expected) << c.v;
}

TEST(DisplayFunctions, RoundedScales) {
    EXPECT_EQ(ScaleInt16FromNormalized(0.0f, -0.5f, 10.0f), 0.0f);     // truncated at exactly 0
    EXPECT_EQ(ScaleInt16FromNormalized(0.0001f, -0.5f, 10.0f), 0.0f);  // -0.499 rounds to 0
    EXPECT_EQ(ScaleInt16FromNormalized(0.5f, -1.6f, 0.4f), -1.0f);     // -0.6 rounds away from zero
    // 40000 does not fit in 16 signed bits and wraps to 40000 - 65536 = -25536.
    EXPECT_EQ(ScaleInt16FromNormalized(1.0f, 0.0f, 40000.0f), -25536.0f);
    EXPECT_EQ(ScaleInt32FromNormalized(0.5f, 0.0f, 5.0f), 3.0f);
    // As floats both sides are 2147483648, the nearest value to the 32-bit maximum.
    EXPECT_EQ(ScaleInt32FromNormalized(1.0f, 0.0f, 1e12f), 2147483647.0f);  // saturates
    EXPECT_EQ(ScaleInt16ToNormalized(5.0f, 0.0f, 10.0f), 0.5f);
}

TEST(DisplayFunctions, ContinuousScalePairsInvert) {
    struct Pair {
        ZToNormalizedFunc to;
        ZFromNormalizedFunc from;
        float a, b;
    } pairs[] = {
        {ScaleLinearToNormalized, ScaleLinearFromNormalized, -10.0f, 30.0f},
        {ScaleLogToNormalized, ScaleLogFromNormalized, 20.0f, 20000.0f},
        {ScaleLogSkew065ToNormalized, ScaleLogSkew065FromNormalized, 20.0f, 20000.0f},
        {ScaleLogSkew1164ToNormalized, ScaleLogSkew1164FromNormalized, 0.1f, 10.0f},
        {ScaleDecadeToNormalized, ScaleDecadeFromNormalized, 0.0f, 0.0f},
    };
    // The decade pair ignores a and b, which is why its row can pass zeros for them.
    for (const Pair& p : pairs) {
        for (float x : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
            EXPECT_NEAR(p.to(p.from(x, p.a, p.b), p.a, p.b), x, 1e-5f) << p.a << " " << x;
    }
    // Zero and negative input give 0 before a logarithm is taken.
    EXPECT_EQ(ScaleLogToNormalized(0.0f, 20.0f, 20000.0f), 0.0f);
    EXPECT_EQ(ScaleLogToNormalized(-5.0f, 20.0f, 20000.0f), 0.0f);
    EXPECT_NEAR(ScaleLogToNormalized(20.0f, 20.0f, 20000.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(ScaleLogToNormalized(20000.0f, 20.0f, 20000.0f), 1.0f, 1e-6f);
    EXPECT_EQ(ScaleDecadeFromNormalized(0.5f, 0, 0), 1.0f);
    EXPECT_NEAR(ScaleDecadeToNormalized(0.1f, 0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(ScaleDecadeToNormalized(10.0f, 0, 0), 1.0f, 1e-6f);
}

TEST(DisplayFunctions, StepFunctions) {
    EXPECT_EQ(StepIndexToNormalized(5, 0.0f), 0.0f);
    // A step of 0.01 means 100 steps, so index 99 is the top and index 100 is clamped to it.
    EXPECT_EQ(StepIndexToNormalized(99, 0.01f), 1.0f);
    EXPECT_EQ(StepIndexToNormalized(100, 0.01f), 1.0f);
    EXPECT_EQ(StepIndexToNormalized(-1, 0.01f), 0.0f);
    EXPECT_EQ(NormalizedToStepIndex(0.49f, 0.5f), 0);
    EXPECT_EQ(NormalizedToStepIndex(0.5f, 0.5f), 1);
    const float third = 1.0f / 3.0f;
    const float expected[] = {0.0f, 0.5f, 1.0f};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(StepIndexToNormalized(i, third), expected[i]);
        EXPECT_EQ(NormalizedToStepIndex(expected[i], third), i);
    }
    // Three steps split the range at the thirds: 3 * 0.333 = 0.999 is still index 0, 3 * 0.334 =
    // 1.002 is index 1.
    EXPECT_EQ(NormalizedToStepIndex(0.333f, third), 0);
    EXPECT_EQ(NormalizedToStepIndex(0.334f, third), 1);
    EXPECT_EQ(NormalizedToStepIndex(0.667f, third), 2);
    EXPECT_EQ(NormalizedToStepIndex(-3.0f, third), 0);
    EXPECT_EQ(NormalizedToStepIndex(std::nanf(""), third), 0);
}

// Both scale directions have the same signature, so a set with the two swapped would still
// compile; these comparisons of function addresses catch that.
TEST(DisplayFunctions, StandardSetsPairTheirFunctions) {
    EXPECT_EQ(kDisplayFixed5_2Decade.toText, TextFixed5_2);
    EXPECT_EQ(kDisplayFixed5_2Decade.fromNormalized, ScaleDecadeFromNormalized);
    EXPECT_EQ(kDisplayInt32Linear.toNormalized, ScaleInt32ToNormalized);
    EXPECT_EQ(kDisplayFixed10_3OrEmptyLinear.toText, TextFixed10_3OrEmpty);
    EXPECT_EQ(kDisplayFixed5_2LogSkew1164.fromNormalized, ScaleLogSkew1164FromNormalized);
}

}  // namespace
