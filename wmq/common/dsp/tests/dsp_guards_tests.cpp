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
