/*
 * Converts parameter values to text, to and from the normalized range 0 to 1, and to and from step
 * indexes. The text functions format without the locale, pad to a minimum width and write into the
 * caller's buffer. The scale functions come in opposite pairs over a range a to b, and the
 * constant sets at the end join one text function with one such pair. Conversions to whole numbers
 * go through TruncateToInt32, so NaN and values out of range have a defined result.
 */
#include "old/zdisplayfunctions.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "xhplat/text.h"

namespace {

// Right-aligns text in width characters, with spaces or (after the sign) zeros.
std::string Pad(std::string text, size_t width, bool zeros = false) {
    // The width is a minimum: longer text is returned whole and not cut.
    if (text.size() >= width) return text;
    const size_t fill = width - text.size();
    if (!zeros) return std::string(fill, ' ') + text;
    // Zeros go behind a minus sign: "-5" at width 3 becomes "-05".
    const size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
    text.insert(at, fill, '0');
    return text;
}

// A null buffer is ignored. No length is passed, so the caller's buffer must have room for the
// text and its terminator.
void Put(const std::string& s, char* text) {
    if (!text) return;
    std::memcpy(text, s.c_str(), s.size() + 1);
}

// "%<width>.<decimals>f" of a double.
void PutFixed(double v, int width, int decimals, char* text) {
    Put(Pad(xhplat::FormatFixed(v, decimals), size_t(width)), text);
}

// The value truncated to an integer and wrapped to signed 16 bits.
int16_t TruncateToInt16(double v) {
    // Saturation to 32 bits comes first and the low 16 bits are kept after it: 40000 becomes
    // -25536, and 1e12 becomes 2147483647 and then -1.
    return int16_t(uint16_t(uint32_t(TruncateToInt32(v)) & 0xFFFF));
}

// Half away from zero: y + 0.5 or y - 0.5 in double, then truncated.
int32_t RoundHalfAway(float y) {
    // In float, the largest value below 0.5 plus 0.5 would round up to 1; in double the sum stays
    // below 1 and truncates to 0.
    const double d = y;
    return TruncateToInt32(d >= 0 ? d + 0.5 : d - 0.5);
}

// Exponents that bend the log curve. For 20 to 20000, 0.5 gives about 632 on the plain log scale
// and about 1630 with 0.65; an exponent above 1 moves the middle down instead.
constexpr double kSkew065 = 0.65;
constexpr double kSkew1164 = 1.164;

// Finds the log position of v between a and b, then bends it. It expects positive a and b and a v
// not below a, because a negative ratio raised to a fractional exponent is NaN.
float SkewToNormalized(float v, float a, float b, double exponent) {
    const float ratio = std::log(v / a) / std::log(b / a);
    return float(std::pow(double(ratio), exponent));
}

// Undoes SkewToNormalized when power is the reciprocal of the exponent used there: it bends x
// first, then runs it along the log range.
float SkewFromNormalized(float x, float a, float b, double power) {
    const float p = float(std::pow(double(x), power));
    return a * std::exp(p * std::log(b / a));
}

}  // namespace

// The limits are tested before the cast, because converting an out-of-range double to an integer
// is undefined in C++. The fraction is dropped toward zero, so -7.9 gives -7.
int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Needs a and b to differ. The result is not clamped, so a value outside a to b gives one outside
// 0 to 1.
float ScaleLinearToNormalized(float v, float a, float b) {
    return (v - a) / (b - a);
}

float ScaleLinearFromNormalized(float x, float a, float b) {
    return (b - a) * x + a;
}

float ScaleLogToNormalized(float v, float a, float b) {
    // Written as a negated test so that NaN also ends here, along with zero and negative values.
    if (!(v > 0.0f)) return 0.0f;
    const float r = 1.0f / a;
    return std::log(v * r) / std::log(b * r);
}

float ScaleLogFromNormalized(float x, float a, float b) {
    // Equal steps of x multiply the value by equal factors: halfway from 20 to 20000 is 20 *
    // sqrt(1000), about 632.
    return std::exp(std::log(b / a) * x) * a;
}

float ScaleInt16ToNormalized(float v, float a, float b) {
    return (v - a) / (b - a);
}

float ScaleInt16FromNormalized(float x, float a, float b) {
    const float y = (b - a) * x + a;
    // At exactly x = 0 the start value is truncated and not rounded: a = -0.5 gives 0 here, where
    // rounding would give -1.
    const int32_t whole = (x == 0.0f) ? TruncateToInt32(y) : RoundHalfAway(y);
    return float(int16_t(uint16_t(uint32_t(whole) & 0xFFFF)));
}

float ScaleInt32ToNormalized(float v, float a, float b) {
    return (v - a) / (b - a);
}

float ScaleInt32FromNormalized(float x, float a, float b) {
    // Unlike the 16-bit version this rounds at x = 0 as well, and large results saturate where the
    // other wraps.
    return float(RoundHalfAway((b - a) * x + a));
}

// The range is fixed at 0.1 to 10, with 1 in the middle, and the two range arguments are unused.
// Values beyond it are not clamped: 100 gives 1.5.
float ScaleDecadeToNormalized(float v, float, float) {
    const float lnV = std::log(v);
    return float(0.5 + (0.5 * double(lnV)) / std::log(10.0));
}

float ScaleDecadeFromNormalized(float x, float, float) {
    // x from 0 to 1 becomes a power of ten from -1 to 1, so 0.75 gives 10 to the power 0.5, about
    // 3.16.
    return float(std::pow(10.0, (double(x) - 0.5) * 2.0));
}

float ScaleLogSkew065ToNormalized(float v, float a, float b) {
    // The reciprocal exponent here makes this the inverse of the function below, which uses the
    // constant itself.
    return SkewToNormalized(v, a, b, 1.0 / kSkew065);
}

float ScaleLogSkew065FromNormalized(float x, float a, float b) {
    return SkewFromNormalized(x, a, b, kSkew065);
}

float ScaleLogSkew1164ToNormalized(float v, float a, float b) {
    return SkewToNormalized(v, a, b, 1.0 / kSkew1164);
}

float ScaleLogSkew1164FromNormalized(float x, float a, float b) {
    return SkewFromNormalized(x, a, b, kSkew1164);
}

void TextFixed10_3(float v, char* text) {
    PutFixed(v, 10, 3, text);
}
void TextFixed10_2(float v, char* text) {
    PutFixed(v, 10, 2, text);
}
void TextFixed6_2(float v, char* text) {
    PutFixed(v, 6, 2, text);
}
void TextFixed5_3(float v, char* text) {
    PutFixed(v, 5, 3, text);
}
void TextFixed5_2(float v, char* text) {
    PutFixed(v, 5, 2, text);
}
void TextFixed5_1(float v, char* text) {
    PutFixed(v, 5, 1, text);
}
void TextInt16(float v, char* text) {
    // Wraps beyond 16 bits, while the 32-bit text below saturates.
    Put(xhplat::FormatInt(TruncateToInt16(v)), text);
}
void TextInt32(float v, char* text) {
    Put(xhplat::FormatInt(TruncateToInt32(v)), text);
}
void TextInt16Zero3(float v, char* text) {
    Put(Pad(xhplat::FormatInt(TruncateToInt16(v)), 3, true), text);
}
void TextInt16Width2(float v, char* text) {
    Put(Pad(xhplat::FormatInt(TruncateToInt16(v)), 2), text);
}
void TextTimes10Fixed5_2(float v, char* text) {
    // The product is rounded to float before formatting, whereas the nine-plus-one texts calculate
    // in double.
    PutFixed(v * 10.0f, 5, 2, text);
}
void TextNinePlusOneFixed5_2(float v, char* text) {
    // Maps 0 to 1 onto 1 to 10.
    PutFixed(double(v) * 9.0 + 1.0, 5, 2, text);
}
void TextFixed10_3OrEmpty(float v, char* text) {
    // Just this one value gives the two brackets, without padding; -53.999 is already printed as a
    // number.
    if (v == -54.0f)
        Put("[]", text);
    else
        PutFixed(v, 10, 3, text);
}
void TextNinePlusOneFixed10_3(float v, char* text) {
    PutFixed(double(v) * 9.0 + 1.0, 10, 3, text);
}
void TextTimes10Fixed10_3(float v, char* text) {
    PutFixed(v * 10.0f, 10, 3, text);
}

namespace {

// Number of steps of a step size; 0 when there is none.
int32_t StepCount(float s) {
    // The negated test also catches NaN and negative sizes.
    if (!(s > 0.0f)) return 0;
    // Rounds to the nearest count, so an inverse that comes out just under a whole number does not
    // lose a step.
    return TruncateToInt32(1.0f / s + 0.5f);
}

}  // namespace

float StepIndexToNormalized(int32_t index, float stepSize) {
    const int32_t n = StepCount(stepSize);
    // A single step would make the divisor n - 1 zero below.
    if (n <= 1) return 0.0f;
    // The first index lands on 0 and the last on 1: three steps give 0, 0.5 and 1.
    const float c = float(index) / float(n - 1);
    if (c >= 1.0f) return 1.0f;
    return c > 0.0f ? c : 0.0f;
}

int32_t NormalizedToStepIndex(float normalized, float stepSize) {
    const int32_t n = StepCount(stepSize);
    if (n <= 1) return 0;
    // Splits 0 to 1 into n equal bands. With n = 3, 0.5 gives 1.5 and so index 1, while 1.0 gives
    // 3 and is clamped to 2. Values from StepIndexToNormalized come back to their own index this
    // way.
    const int32_t k = TruncateToInt32(float(n) * normalized);
    if (k < 0) return 0;
    return k > n - 1 ? n - 1 : k;
}

// The order in each set is text, from normalized, to normalized. The two scales have the same
// signature, so the compiler does not notice if they are swapped.
const ZDisplayFunctions kDisplayFixed10_3Linear = {TextFixed10_3, ScaleLinearFromNormalized, ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayFixed10_2Linear = {TextFixed10_2, ScaleLinearFromNormalized, ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayFixed6_2Linear = {TextFixed6_2, ScaleLinearFromNormalized, ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayFixed5_3Linear = {TextFixed5_3, ScaleLinearFromNormalized, ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayFixed5_2Linear = {TextFixed5_2, ScaleLinearFromNormalized, ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayFixed5_1Linear = {TextFixed5_1, ScaleLinearFromNormalized, ScaleLinearToNormalized};
// The 16-bit texts are paired with the 16-bit scales, so the value and its text wrap in the same
// way.
const ZDisplayFunctions kDisplayInt16Linear = {TextInt16, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kDisplayInt16Zero3Linear = {TextInt16Zero3, ScaleInt16FromNormalized,
                                                    ScaleInt16ToNormalized};
const ZDisplayFunctions kDisplayInt16Width2Linear = {TextInt16Width2, ScaleInt16FromNormalized,
                                                     ScaleInt16ToNormalized};
const ZDisplayFunctions kDisplayInt32Linear = {TextInt32, ScaleInt32FromNormalized, ScaleInt32ToNormalized};
// The log sets need a range whose ends are both positive, since the scales take the logarithm of
// their ratio.
const ZDisplayFunctions kDisplayFixed10_3Log = {TextFixed10_3, ScaleLogFromNormalized, ScaleLogToNormalized};
const ZDisplayFunctions kDisplayFixed5_2Log = {TextFixed5_2, ScaleLogFromNormalized, ScaleLogToNormalized};
const ZDisplayFunctions kDisplayFixed6_2Log = {TextFixed6_2, ScaleLogFromNormalized, ScaleLogToNormalized};
const ZDisplayFunctions kDisplayFixed10_2Log = {TextFixed10_2, ScaleLogFromNormalized, ScaleLogToNormalized};
const ZDisplayFunctions kDisplayTimes10Linear = {TextTimes10Fixed5_2, ScaleLinearFromNormalized,
                                                 ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayNinePlusOneLinear = {TextNinePlusOneFixed5_2, ScaleLinearFromNormalized,
                                                     ScaleLinearToNormalized};
// The range of a parameter with this set has no effect on its conversions, as the decade scales
// ignore it.
const ZDisplayFunctions kDisplayFixed5_2Decade = {TextFixed5_2, ScaleDecadeFromNormalized, ScaleDecadeToNormalized};
const ZDisplayFunctions kDisplayFixed10_3OrEmptyLinear = {TextFixed10_3OrEmpty, ScaleLinearFromNormalized,
                                                          ScaleLinearToNormalized};
const ZDisplayFunctions kDisplayFixed5_2LogSkew065 = {TextFixed5_2, ScaleLogSkew065FromNormalized,
                                                      ScaleLogSkew065ToNormalized};
const ZDisplayFunctions kDisplayFixed5_2LogSkew1164 = {TextFixed5_2, ScaleLogSkew1164FromNormalized,
                                                       ScaleLogSkew1164ToNormalized};
