#include "wmq/dsp/dsp_guards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace wmq;

namespace {

template <typename T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
void ExpectFiniteOrSilence() {
    using L = std::numeric_limits<T>;
    // Finite values pass bit for bit: signed zeros, denormals and the extremes.
    for (T v : {T(0), -T(0), L::denorm_min(), -L::denorm_min(), L::min() / 2, L::min(), T(0.5), T(-1),
                L::max(), L::lowest()})
        EXPECT_TRUE(SameBits(FiniteOrSilence(v), v)) << v;
    // NaN and the infinities are silence (+0).
    for (T v : {L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::infinity(), -L::infinity()})
        EXPECT_TRUE(SameBits(FiniteOrSilence(v), T(0))) << v;
}

}  // namespace

TEST(DspGuards, NonFiniteInputIsSilenceAndFiniteStaysBitForBit) {
    ExpectFiniteOrSilence<float>();
    ExpectFiniteOrSilence<double>();
}

// Output samples: beyond the type's range held at its largest finite value, NaN silence,
// everything else as a cast gives it.
TEST(DspGuards, OutputSamplesAreHeldFinite) {
    constexpr float kFloatMax = std::numeric_limits<float>::max();  // (2 - 2^-23) 2^127
    constexpr double kDoubleMax = std::numeric_limits<double>::max();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        float asFloat;
        double asDouble;
    };
    const Case cases[] = {
        {0.5, 0.5f, 0.5},
        {-0.0, -0.0f, -0.0},
        {1e-300, 0.0f, 1e-300},                   // below float's range: a cast's 0
        {double(kFloatMax), kFloatMax, double(kFloatMax)},
        {double(kFloatMax) + 0x1p102, kFloatMax, double(kFloatMax) + 0x1p102},  // a cast rounds it down
        {2.0 * double(kFloatMax), kFloatMax, 2.0 * double(kFloatMax)},
        {-1e300, -kFloatMax, -1e300},
        {kDoubleMax, kFloatMax, kDoubleMax},
        {kInf, kFloatMax, kDoubleMax},
        {-kInf, -kFloatMax, -kDoubleMax},
        {kNan, 0.0f, 0.0},
        {-kNan, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameBits(FiniteSample<float>(c.in), c.asFloat)) << c.in;
        EXPECT_TRUE(SameBits(FiniteSample<double>(c.in), c.asDouble)) << c.in;
    }
}

// Input samples of the cores with long-lived states: non-finite ones silence, finite ones
// beyond +-16 held at 16 of their sign, the rest bit for bit.
template <typename T>
void ExpectCeiledInput() {
    using L = std::numeric_limits<T>;
    for (T v : {T(0), -T(0), L::denorm_min(), -L::denorm_min(), T(0.5), T(-1), T(15.5), T(16), T(-16)})
        EXPECT_TRUE(SameBits(CeiledInput(v), v)) << v;
    for (T v : {std::nextafter(T(16), T(17)), T(1e30), L::max()}) {
        EXPECT_TRUE(SameBits(CeiledInput(v), T(16))) << v;
        EXPECT_TRUE(SameBits(CeiledInput(T(-v)), T(-16))) << v;
    }
    for (T v : {L::quiet_NaN(), -L::quiet_NaN(), L::infinity(), -L::infinity()})
        EXPECT_TRUE(SameBits(CeiledInput(v), T(0))) << v;
}

TEST(DspGuards, InputBeyondTheCeilingIsHeldThere) {
    ExpectCeiledInput<float>();
    ExpectCeiledInput<double>();
}
