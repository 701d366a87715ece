// Functions and tables that turn the reverb's table entries into register values: delay
// scaling for the sample rate, first-order filter sections, cross coefficients of the loop
// stages and the Mix gain. All are pure and give the same bits on every target.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace xhreverb {

class CLogicalRegs;

// A Q15 fixed-point value as a float.
inline float Q15(int value) { return static_cast<float>(value) / 32768.0f; }

// --- Tables ------------------------------------------------------------------------------
inline constexpr int kFrequencyCount = 61;
// Filter frequencies in Hz, indexed 0..60.
extern const float kFrequencyTable[kFrequencyCount];

inline constexpr int kGainIndexMin = 40;
inline constexpr int kGainIndexUnity = 64;
inline constexpr int kGainIndexMax = 88;
// 10^((n - 64) / 20) for n = 40..88, stored from index 40.
extern const float kGainTable[kGainIndexMax - kGainIndexMin + 1];
// Gain table entry; an index outside 40..88 reads the nearest end.
float GainTableEntry(int gainIndex);

inline constexpr int kMixCurveSize = 129;
constexpr std::array<int16_t, kMixCurveSize> MakeMixCurve() {
    // 0, then 32767 * ((n - 1) / 63)^2 rounded to nearest for n = 1..64 (no ties occur),
    // then flat at 32767.
    std::array<int16_t, kMixCurveSize> curve{};
    for (int n = 1; n < kMixCurveSize; ++n) {
        const int64_t k = n <= 64 ? n - 1 : 63;
        curve[n] = static_cast<int16_t>((2 * 32767 * k * k + 3969) / (2 * 3969));
    }
    return curve;
}
// Gain curve of the Mix parameter, indexed 0..128.
inline constexpr std::array<int16_t, kMixCurveSize> kMixCurve = MakeMixCurve();

// --- Delay scaling -------------------------------------------------------------------------
// Frames at the given rate for a delay in 10-microsecond units. The rate counts as the next
// standard rate at or above it; the result is (value * m) >> s with the tabled m and s.
uint32_t ScaleDelayForSampleRate(uint32_t rate, uint16_t value);
// The m and s of one rate, looked up once for many delays: ScaleDelay(DelayScaleForRate(rate),
// value) is ScaleDelayForSampleRate(rate, value).
struct DelayScale {
    uint32_t multiplier, shift;
};
DelayScale DelayScaleForRate(uint32_t rate);
inline uint32_t ScaleDelay(const DelayScale& scale, uint16_t value) {
    return static_cast<uint32_t>((uint64_t{value} * scale.multiplier) >> scale.shift);
}
// Frames at the given rate for a delay in 100-microsecond units.
uint32_t ScaleInitialDelayForSampleRate(uint32_t rate, uint16_t value);

// --- Filter sections -----------------------------------------------------------------------
enum SectionType : int { kSectionFirstOrder = 1, kSectionSecondOrder = 2, kSectionType3 = 3 };
enum SectionKind : int { kKindLowPass = 0, kKindHighPass = 1, kKindLowShelf = 2 };

// A designed section: 16-bit form, then the float form. A first-order section's float form
// is b0, b1, a1, 0, 0 for y = (b0 * x + b1 * x') + a1 * y'.
struct FilterSection {
    int16_t fixed[5];
    float coeffs[5];
};

// tan(pi * f / rate) in single precision for the frequency table entry; 8.0 when the
// frequency is not below 0.4604166 * rate. An index beyond the table reads its last entry.
float PrewarpFrequency(int frequencyIndex, uint32_t rate);

// The float form of a section. Only first-order sections of kinds 0..2 are designed; any
// other type or kind gives all zeros.
void CalcFilterSection(float (&section)[5], uint32_t rate, int sectionType, int kind, int frequencyIndex,
                       int gainIndex, int extra);
// The 16-bit form: numerators scaled by 2^(15 - shift), denominators by 2^(15 - shift2),
// rounded to nearest and saturated.
void QuantizeSection(const float (&section)[5], int sectionType, int shift, int shift2, int16_t (&words)[5]);
void DesignSection(uint32_t rate, int sectionType, int shift, int shift2, int kind, int frequencyIndex,
                   int gainIndex, int extra, FilterSection& section);
// Number of coefficient registers a section of the type fills: 3, 5, 4, or 0 for others.
uint16_t SectionRegisterCount(int sectionType);
// Writes the section's coefficients to the registers listed in indices.
void WriteSection(CLogicalRegs& regs, const uint16_t* indices, int sectionType, const FilterSection& section);

// --- Loop stages and Mix -------------------------------------------------------------------
// g/32768, (16384 - |g|)/32768, (|g| + 16384)/32768, b/32768 with 16-bit sums; for g = 16384
// the middle two are 0.
void CalcCrossCoefficients(int16_t g, int16_t b, float (&values)[4]);
// curve[index] >> shift times the gain of gainIndex (ends of the table beyond 40..88),
// limited to the 16-bit range and truncated. An index beyond the curve reads its last entry.
int16_t CalcGainRegister(std::span<const int16_t> curve, uint32_t index, int gainIndex, int shift);

}  // namespace xhreverb
