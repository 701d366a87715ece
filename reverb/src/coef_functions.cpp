/*
 * Turns parameter indices and a sample rate into register values: delays in frames, first-order
 * filter coefficients, cross coefficients and gains. DesignSection takes a filter through
 * CalcFilterSection and QuantizeSection, so the floats and their 16-bit words come from one
 * calculation, and WriteSection sends both on. Table indices are clamped, so one out of range
 * takes an end entry. Nothing here keeps state between calls.
 */
#include "xhreverb/coef_functions.h"

#include <algorithm>
#include <cmath>

#include "xhreverb/logical_regs.h"

namespace xhreverb {

// Ascending, in Hz. kHighRatioFrequency stores positions in this table (34 is 1000 Hz), so
// inserting an entry would shift its cutoffs.
const float kFrequencyTable[kFrequencyCount] = {
    20.0f,    22.0f,    25.0f,    28.0f,    32.0f,    36.0f,    40.0f,    45.0f,    50.0f,    56.0f,
    63.0f,    70.0f,    80.0f,    90.0f,    100.0f,   110.0f,   125.0f,   140.0f,   160.0f,   180.0f,
    200.0f,   225.0f,   250.0f,   280.0f,   315.0f,   355.0f,   400.0f,   450.0f,   500.0f,   560.0f,
    630.0f,   700.0f,   800.0f,   900.0f,   1000.0f,  1100.0f,  1200.0f,  1400.0f,  1600.0f,  1800.0f,
    2000.0f,  2200.0f,  2500.0f,  2800.0f,  3200.0f,  3600.0f,  4000.0f,  4500.0f,  5000.0f,  5600.0f,
    6300.0f,  7000.0f,  8000.0f,  9000.0f,  10000.0f, 11000.0f, 12000.0f, 14000.0f, 16000.0f, 18000.0f,
    20000.0f};

// Nearest single-precision values of 10^((n - 64) / 20).
const float kGainTable[kGainIndexMax - kGainIndexMin + 1] = {
    0.0630957335f, 0.0707945749f, 0.0794328228f, 0.0891250968f, 0.100000001f, 0.112201847f, 0.125892535f,
    0.141253754f, 0.158489317f, 0.177827939f, 0.199526235f, 0.22387211f, 0.251188636f, 0.281838298f,
    0.316227764f, 0.354813397f, 0.398107171f, 0.446683586f, 0.501187205f, 0.562341332f, 0.630957365f,
    0.707945764f, 0.794328213f, 0.891250908f, 1.0f, 1.12201846f, 1.25892544f, 1.41253757f,
    1.58489323f, 1.77827942f, 1.99526227f, 2.23872113f, 2.51188636f, 2.81838298f, 3.1622777f,
    3.54813385f, 3.98107171f, 4.46683598f, 5.01187229f, 5.62341309f, 6.30957365f, 7.07945776f,
    7.94328213f, 8.91250896f, 10.0f, 11.2201843f, 12.5892544f, 14.1253757f, 15.8489323f};

namespace {

// The multipliers belong to the highest rate a row covers: the row marked 44100 holds 31457 /
// 65536, about 0.48 frames per 10 us, which fits 48000 Hz.
struct RateStep {
    uint32_t above;  // applies when the rate exceeds this
    uint32_t delayMultiplier;
    uint32_t delayShift;
    uint32_t initialMultiplier;  // shift kInitialShift
};

constexpr uint32_t kInitialShift = 12;

// Multipliers are the factor rate/100000 (per 10 us) or rate/10000 (per 100 us) times 2^shift,
// truncated, so a delay that is a whole number of frames in theory may come out one short.
constexpr RateStep kRateSteps[] = {
    {352800, 125829, 15, 157286}, {192000, 115605, 15, 144506}, {176400, 62914, 15, 78643},
    {128000, 57802, 15, 72253},   {100000, 41943, 15, 52428},   {96000, 32768, 15, 40960},
    {88200, 62914, 16, 39321},    {64000, 57802, 16, 36126},    {50000, 41943, 16, 26214},
    {48000, 32768, 16, 20480},    {44100, 31457, 16, 19660},    {32000, 28901, 16, 18063},
    {25000, 20971, 16, 13107},    {22050, 16384, 16, 10240},    {11025, 14450, 16, 9031},
    {0, 7225, 16, 4515},
};

// Takes the first row whose bound lies below the rate, so kRateSteps must stay in descending
// order. The test is strict: 48000 skips the row marked 48000 and takes the one marked 44100. Only
// a rate of 0 reaches the fallback.
const RateStep& StepForRate(uint32_t rate) {
    for (const RateStep& step : kRateSteps) {
        if (rate > step.above) {
            return step;
        }
    }
    return kRateSteps[std::size(kRateSteps) - 1];
}

constexpr float kPi = 3.14159265358979323846f;
// Keeps the tangent's argument below 0.4604166 * pi, about 1.446. The tangent there is about 8, so
// kPrewarpCeiling carries the curve on without a jump.
constexpr float kPrewarpLimit = 0.4604166f;
constexpr float kPrewarpCeiling = 8.0f;

// tan of a single-precision argument in [0, 1.45], rounded to single precision. Taylor series
// of sin and cos in plain double arithmetic, so every target gives the same bits (library tan
// functions differ between C runtimes in the last place).
float TanOfFloat(float argument) {
    // For arguments up to 1.45 the last cosine term, x^26 / 26!, is below 1e-22, far under double
    // precision.
    constexpr int kTerms = 14;
    struct Series {
        double sine[kTerms];    // (-1)^k / (2k + 1)!
        double cosine[kTerms];  // (-1)^k / (2k)!
    };
    constexpr Series series = [] {
        Series s{};
        double factorial = 1.0;  // (2k)!
        for (int k = 0; k < kTerms; ++k) {
            if (k > 0) {
                factorial *= static_cast<double>((2 * k - 1) * (2 * k));
            }
            const double sign = (k % 2 == 0) ? 1.0 : -1.0;
            s.cosine[k] = sign / factorial;
            s.sine[k] = sign / (factorial * static_cast<double>(2 * k + 1));
        }
        return s;
    }();
    const double x = static_cast<double>(argument);
    const double x2 = x * x;
    double sine = series.sine[kTerms - 1];
    double cosine = series.cosine[kTerms - 1];
    // Horner's scheme in x * x, from the smallest term up; the sine's remaining factor x is
    // applied in the return.
    for (int k = kTerms - 2; k >= 0; --k) {
        sine = sine * x2 + series.sine[k];
        cosine = cosine * x2 + series.cosine[k];
    }
    return static_cast<float>((sine * x) / cosine);
}

float Quotient(float numerator, float denominator) { return numerator / denominator; }

// Rounds to a word with 15 - shift fraction bits and saturates. At shift 0, 0.5 gives 16384 and
// 1.0 gives 32767, because 32768 does not fit.
int16_t ToWord(float value, int shift) {
    const int bits = 15 - std::clamp(shift, 0, 15);
    const double scaled = std::ldexp(static_cast<double>(value), bits);
    if (!(scaled > -32768.5)) {
        return scaled < 0 ? int16_t{-32768} : int16_t{0};  // also NaN -> 0
    }
    if (scaled >= 32767.5) {
        return 32767;
    }
    return static_cast<int16_t>(std::lround(scaled));
}

}  // namespace

float GainTableEntry(int gainIndex) {
    return kGainTable[std::clamp(gainIndex, kGainIndexMin, kGainIndexMax) - kGainIndexMin];
}

DelayScale DelayScaleForRate(uint32_t rate) {
    const RateStep& step = StepForRate(rate);
    return {step.delayMultiplier, step.delayShift};
}

uint32_t ScaleDelayForSampleRate(uint32_t rate, uint16_t value) { return ScaleDelay(DelayScaleForRate(rate), value); }

uint32_t ScaleInitialDelayForSampleRate(uint32_t rate, uint16_t value) {
    const RateStep& step = StepForRate(rate);
    // The product needs 64 bits: 65535 * 157286 overflows 32. At 48000 Hz a value of 10 (1 ms)
    // gives 196600 >> 12 = 47 frames, one short of 48.
    return static_cast<uint32_t>((uint64_t{value} * step.initialMultiplier) >> kInitialShift);
}

float PrewarpFrequency(int frequencyIndex, uint32_t rate) {
    const float f = kFrequencyTable[std::clamp(frequencyIndex, 0, kFrequencyCount - 1)];
    const float fs = static_cast<float>(rate);
    // At 32000 Hz the limit is about 14733 Hz, so the 16000 Hz entry gets the ceiling.
    if (kPrewarpLimit * fs > f) {
        return TanOfFloat((f * kPi) / fs);
    }
    return kPrewarpCeiling;
}

// Fills s0, s1 and s2 of y = s0 * x + s1 * x1 + s2 * y1, where x1 and y1 are the previous input
// and output; the feedback term is added, not subtracted. Other section types and unknown kinds
// leave five zeros, which silence the section.
void CalcFilterSection(float (&section)[5], uint32_t rate, int sectionType, int kind, int frequencyIndex,
                       int gainIndex, int /*extra*/) {
    std::fill(std::begin(section), std::end(section), 0.0f);
    if (sectionType != kSectionFirstOrder) {
        return;
    }
    const float K = PrewarpFrequency(frequencyIndex, rate);
    const float G = GainTableEntry(gainIndex);
    switch (kind) {
    case kKindLowPass:
        section[0] = Quotient(G * K, 1.0f + K);
        section[1] = section[0];
        section[2] = Quotient(1.0f - K, 1.0f + K);
        break;
    case kKindHighPass:
        section[0] = Quotient(G, 1.0f + K);
        section[1] = -section[0];
        section[2] = Quotient(1.0f - K, 1.0f + K);
        break;
    case kKindLowShelf: {
        float E = K;
        float P = K;
        // A boost scales the numerator, a cut scales the pole by the reciprocal gain. Either way
        // the gain is E / P = G at 0 Hz and 1 at half the sample rate. Index 58 reads entry 70,
        // about 1.995, and so gives about 0.501.
        if (gainIndex >= kGainIndexUnity) {
            E = K * G;
        } else {
            P = K * GainTableEntry(128 - gainIndex);
        }
        section[0] = Quotient(E + 1.0f, P + 1.0f);
        section[1] = Quotient(E - 1.0f, P + 1.0f);
        section[2] = Quotient(1.0f - P, 1.0f + P);
        break;
    }
    default:
        break;
    }
}

void QuantizeSection(const float (&section)[5], int sectionType, int shift, int shift2, int16_t (&words)[5]) {
    const int numerators = sectionType == kSectionFirstOrder ? 2 : 3;
    for (int i = 0; i < 5; ++i) {
        words[i] = ToWord(section[i], i < numerators ? shift : shift2);
    }
}

// At shift 0 a coefficient above 1, as in a boosted low shelf, saturates in the fixed word only;
// the float keeps its value.
void DesignSection(uint32_t rate, int sectionType, int shift, int shift2, int kind, int frequencyIndex,
                   int gainIndex, int extra, FilterSection& section) {
    float values[5];
    CalcFilterSection(values, rate, sectionType, kind, frequencyIndex, gainIndex, extra);
    QuantizeSection(values, sectionType, shift, shift2, section.fixed);
    std::copy(std::begin(values), std::end(values), section.coeffs);
}

uint16_t SectionRegisterCount(int sectionType) {
    switch (sectionType) {
    case kSectionFirstOrder:
        return 3;
    case kSectionSecondOrder:
        return 5;
    case kSectionType3:
        return 4;
    default:
        return 0;
    }
}

void WriteSection(CLogicalRegs& regs, const uint16_t* indices, int sectionType, const FilterSection& section) {
    regs.WriteCoefficients(SectionRegisterCount(sectionType), section.fixed, section.coeffs, indices);
}

void CalcCrossCoefficients(int16_t g, int16_t b, float (&values)[4]) {
    constexpr int16_t kHalf = 16384;
    // An exact half turns off both middle values. Otherwise they are 16384 minus and plus the
    // magnitude of g: -8192 gives 8192 and 24576, while values[0] keeps the sign.
    if (g == kHalf) {
        values[0] = Q15(kHalf);
        values[1] = 0.0f;
        values[2] = 0.0f;
    } else {
        const auto magnitude = static_cast<int16_t>(g < 0 ? -g : g);  // -32768 stays
        values[0] = Q15(g);
        values[1] = Q15(static_cast<int16_t>(kHalf - magnitude));
        values[2] = Q15(static_cast<int16_t>(magnitude + kHalf));
    }
    values[3] = Q15(b);
}

// An index past the end reads the last curve entry. An entry of 32767 with shift 2 becomes 8191,
// and unity gain leaves it there.
int16_t CalcGainRegister(std::span<const int16_t> curve, uint32_t index, int gainIndex, int shift) {
    if (curve.empty()) {
        return 0;
    }
    const int16_t entry = curve[std::min<size_t>(index, curve.size() - 1)];
    const float x = static_cast<float>(entry >> std::clamp(shift, 0, 15));
    // Beyond the table the ends apply (+-24 dB).
    const float gained = x * GainTableEntry(gainIndex);
    const float limited = std::clamp(gained, -32768.0f, 32767.0f);
    // The clamp has to come first, since converting an out-of-range float to int16_t is undefined;
    // the cast then drops the fraction.
    return static_cast<int16_t>(limited);
}

}  // namespace xhreverb
