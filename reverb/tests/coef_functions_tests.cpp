/*
 * Checks the arithmetic behind the reverb's registers: delays in frames, table lookups, prewarped
 * frequencies, filter sections, cross coefficients and gains. Golden numbers pin exact results,
 * while loops over rates and indices check the rule behind them. Finished sections go through
 * WriteSection into a register file, where CEmuSReverb shows the stored values and CountingRegs
 * the size of each write. No audio is run and the tests share no state, so their order is free.
 */
#include "xhreverb/coef_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "xhreverb/emu_sreverb.h"

namespace xhreverb {
namespace {

// value counts hundredths of a millisecond: 46948 at 384 kHz is 0.46948 s, or 180280 whole frames
// with the fraction dropped.
struct DelayCase {
    uint32_t rate;
    uint16_t value;
    uint32_t frames;
};

// Rate 0 takes the lowest factor (11 frames for 1 ms at 11.025 kHz), and rates past 384 kHz keep
// the highest: 65535 * 3.84 = 251654.4.
TEST(DelayScaling, GoldenValues) {
    const DelayCase cases[] = {
        {44100, 100, 44},          // 1 ms at 44.1 kHz
        {11025, 100, 11},
        {384000, 46948, 180280},   // product beyond 32 bits
        {44100, 5456, 2406},
        {48000, 100, 47},          // 31457 / 65536 is just below 0.48
        {44101, 100, 47},          // treated as 48 kHz
        {96000, 100, 95},
        {96001, 100, 100},
        {0, 100, 11},
        {44100, 0, 0},
        {4000000000u, 65535, 251654},
    };
    for (const DelayCase& c : cases) {
        EXPECT_EQ(ScaleDelayForSampleRate(c.rate, c.value), c.frames) << c.rate << " " << c.value;
    }
    EXPECT_EQ(ScaleInitialDelayForSampleRate(44100, 2000), 8819u);  // 200 ms, truncated
    EXPECT_EQ(ScaleInitialDelayForSampleRate(48000, 10), 47u);
    EXPECT_EQ(ScaleInitialDelayForSampleRate(384000, 65535), 2516537u);
}

// Each standard rate scales by its own rate (never the next one up), a few frames short at most;
// one hertz more selects the next standard rate.
TEST(DelayScaling, EveryStandardRateSelectsItsOwnFactor) {
    const uint32_t rates[] = {11025, 22050, 25000, 32000, 44100, 48000, 50000, 64000,
                              88200, 96000, 100000, 128000, 176400, 192000, 352800, 384000};
    for (size_t i = 0; i < std::size(rates); ++i) {
        const uint32_t rate = rates[i];
        const uint32_t half = ScaleDelayForSampleRate(rate, 50000);  // 0.5 s
        EXPECT_LE(half, rate / 2) << rate;
        EXPECT_GE(half + 3, rate / 2) << rate;
        const uint32_t initial = ScaleInitialDelayForSampleRate(rate, 5000);  // 0.5 s
        EXPECT_LE(initial, rate / 2) << rate;
        EXPECT_GE(initial + 3, rate / 2) << rate;
        if (i + 1 < std::size(rates)) {
            const uint32_t next = rates[i + 1];
            // The closest neighbours, 48000 and 50000, differ by 1000 frames over half a second,
            // so a slack of 3 still tells their factors apart.
            EXPECT_GE(ScaleDelayForSampleRate(rate + 1, 50000) + 3, next / 2) << rate;
            EXPECT_GE(ScaleInitialDelayForSampleRate(rate + 1, 5000) + 3, next / 2) << rate;
        }
    }
}

TEST(Tables, GainFrequencyAndMixCurve) {
    EXPECT_EQ(kGainTable[0], 0.06309573f);
    EXPECT_EQ(kGainTable[kGainIndexMax - kGainIndexMin], 15.848932f);
    // One index step is 1 dB around unity at 64, so the table's ends, -24 and +24 dB, are indices
    // 40 and 88.
    EXPECT_EQ(GainTableEntry(kGainIndexUnity), 1.0f);
    for (int n = kGainIndexMin; n <= kGainIndexMax; ++n) {
        // The power is taken in double and rounded once to single, which lets the table be held to
        // exact equality.
        EXPECT_EQ(GainTableEntry(n), static_cast<float>(std::pow(10.0, (n - 64) / 20.0))) << n;
    }
    EXPECT_EQ(GainTableEntry(0), kGainTable[0]);
    EXPECT_EQ(GainTableEntry(200), 15.848932f);

    EXPECT_EQ(kFrequencyTable[0], 20.0f);
    EXPECT_EQ(kFrequencyTable[34], 1000.0f);
    EXPECT_EQ(kFrequencyTable[60], 20000.0f);
    for (int i = 1; i < kFrequencyCount; ++i) {
        EXPECT_LT(kFrequencyTable[i - 1], kFrequencyTable[i]) << i;
    }

    // From 1 to 64 these points follow 32767 * ((n - 1) / 63)^2, rounded: n = 32 gives 961 / 3969
    // * 32767 = 7933.8, stored as 7934.
    const std::pair<int, int16_t> mix[] = {{0, 0}, {1, 0}, {2, 8}, {32, 7934}, {33, 8454},
                                           {63, 31735}, {64, 32767}, {100, 32767}, {128, 32767}};
    for (const auto& [n, value] : mix) {
        EXPECT_EQ(kMixCurve[n], value) << n;
    }
}

TEST(Prewarp, TangentBelowTheLimitAndEightAbove) {
    // At 32 kHz the top entry, 20 kHz, gives an angle of 1.96 rad. That is past pi / 2, where the
    // tangent turns negative, so the limit has to stand in.
    for (int index : {58, 59, 60}) {
        EXPECT_EQ(PrewarpFrequency(index, 32000), 8.0f) << index;
    }
    EXPECT_EQ(PrewarpFrequency(60, 0), 8.0f);
    EXPECT_FLOAT_EQ(PrewarpFrequency(34, 44100), 0.0713586807f);
    EXPECT_FLOAT_EQ(PrewarpFrequency(60, 44100), 6.79880047f);
    EXPECT_FLOAT_EQ(PrewarpFrequency(60, 48000), 3.73205233f);
    EXPECT_FLOAT_EQ(PrewarpFrequency(45, 96000), 0.118357792f);
    // Every table frequency is below the limit at 44.1 kHz and up.
    for (uint32_t rate : {44100u, 48000u, 96000u, 192000u}) {
        for (int i = 0; i < kFrequencyCount; ++i) {
            // The angle is rounded to single before the tangent is taken in double; exact equality
            // depends on keeping that order of roundings.
            const float x = (kFrequencyTable[i] * 3.14159265f) / static_cast<float>(rate);
            EXPECT_EQ(PrewarpFrequency(i, rate), static_cast<float>(std::tan(static_cast<double>(x))))
                << rate << " " << i;
        }
    }
    EXPECT_EQ(PrewarpFrequency(99, 44100), PrewarpFrequency(60, 44100));
}

struct SectionCase {
    int kind;
    int frequencyIndex;
    int gainIndex;
    uint32_t rate;
    float b0, b1, a1;  // golden single-precision values
};

// Golden sections, and the response each kind promises at 0 Hz and at the Nyquist frequency.
TEST(FilterSection, FirstOrderKinds) {
    // The first shelf row checks by hand at 0 Hz: (b0 + b1) / (1 - a1) = 0.013115 / 0.010418 =
    // 1.259, the +2 dB of gain index 66.
    const SectionCase cases[] = {
        {kKindLowPass, 54, 64, 44100, 0.463425547f, 0.463425547f, 0.0731488615f},
        {kKindHighPass, 20, 64, 44100, 0.985951543f, -0.985951543f, 0.971903205f},
        {kKindLowShelf, 12, 66, 48000, 1.00134873f, -0.988233805f, 0.989582479f},
        {kKindLowShelf, 12, 60, 48000, 0.996962726f, -0.986576855f, 0.983539522f},
    };
    for (const SectionCase& c : cases) {
        float s[5];
        CalcFilterSection(s, c.rate, kSectionFirstOrder, c.kind, c.frequencyIndex, c.gainIndex, 0);
        EXPECT_EQ(s[0], c.b0) << c.kind << " " << c.frequencyIndex;
        EXPECT_EQ(s[1], c.b1) << c.kind << " " << c.frequencyIndex;
        EXPECT_EQ(s[2], c.a1) << c.kind << " " << c.frequencyIndex;
        EXPECT_EQ(s[3], 0.0f);
        EXPECT_EQ(s[4], 0.0f);
    }

    const double gain = GainTableEntry(70);
    for (uint32_t rate : {44100u, 96000u}) {
        for (int index : {5, 30, 50}) {
            float s[5];
            // a1 is added in the recursion, hence 1 - a1 at 0 Hz. At the Nyquist frequency each
            // delayed sample has the opposite sign, which flips b1 and a1.
            auto dc = [&] { return (double{s[0]} + s[1]) / (1.0 - s[2]); };
            auto nyquist = [&] { return (double{s[0]} - s[1]) / (1.0 + s[2]); };
            CalcFilterSection(s, rate, kSectionFirstOrder, kKindLowPass, index, 70, 0);
            EXPECT_NEAR(dc(), gain, 1e-4 * gain);
            EXPECT_NEAR(nyquist(), 0.0, 1e-6);
            CalcFilterSection(s, rate, kSectionFirstOrder, kKindHighPass, index, 70, 0);
            EXPECT_EQ(s[0] + s[1], 0.0f);
            EXPECT_NEAR(nyquist(), gain, 1e-4 * gain);
            CalcFilterSection(s, rate, kSectionFirstOrder, kKindLowShelf, index, 70, 0);
            // Looser than the pass filters because b0 + b1 is a small difference of two values
            // near 1, so their single-precision rounding weighs more.
            EXPECT_NEAR(dc(), gain, 1e-3 * gain);
            EXPECT_NEAR(nyquist(), 1.0, 1e-5);
            CalcFilterSection(s, rate, kSectionFirstOrder, kKindLowShelf, index, 58, 0);
            EXPECT_NEAR(dc(), GainTableEntry(58), 1e-3);
            EXPECT_NEAR(nyquist(), 1.0, 1e-5);
            // Unity shelf: flat.
            CalcFilterSection(s, rate, kSectionFirstOrder, kKindLowShelf, index, 64, 0);
            EXPECT_EQ(s[0], 1.0f);
            // With b0 = 1 and b1 = -a1 the zero cancels the pole, so output equals input.
            EXPECT_EQ(s[1], -s[2]);
        }
    }

    float s[5];
    // An unknown kind, or a low pass asked for as second order, must overwrite all five
    // uninitialised values with zeros, a section that passes nothing.
    CalcFilterSection(s, 44100, kSectionFirstOrder, 7, 30, 64, 0);
    EXPECT_EQ(std::vector<float>(s, s + 5), std::vector<float>(5, 0.0f));
    CalcFilterSection(s, 44100, kSectionSecondOrder, kKindLowPass, 30, 64, 0);
    EXPECT_EQ(std::vector<float>(s, s + 5), std::vector<float>(5, 0.0f));
}

// A register file that only records how many coefficients each write carries; it reads none of the
// arrays passed.
class CountingRegs : public CLogicalRegs {
public:
    void WriteCoefficients(uint16_t count, const int16_t*, const float*, const uint16_t*) override {
        counts.push_back(count);
    }
    std::vector<uint16_t> counts;
};

TEST(FilterSection, DesignAndWrite) {
    FilterSection section;
    DesignSection(44100, kSectionFirstOrder, 0, 0, kKindLowPass, 54, 64, 0, section);
    EXPECT_EQ(section.coeffs[0], 0.463425547f);
    EXPECT_EQ(section.fixed[0], 15186);  // 0.463425547 * 32768 = 15185.5...
    EXPECT_EQ(section.fixed[2], 2397);
    EXPECT_EQ(section.fixed[3], 0);

    CEmuSReverb machine;
    const uint16_t indices[] = {34, 35, 36};
    WriteSection(machine, indices, kSectionFirstOrder, section);
    EXPECT_EQ(machine.GetCoefficient(34), double{section.coeffs[0]});
    EXPECT_EQ(machine.GetCoefficient(35), double{section.coeffs[1]});
    EXPECT_EQ(machine.GetCoefficient(36), double{section.coeffs[2]});
    EXPECT_EQ(machine.GetCoefficient(37), 0.0);

    CountingRegs counting;
    // Types 1, 2 and 3 write 3, 5 and 4 values. The types outside that range still make a call,
    // with a count of 0.
    for (int type : {1, 2, 3, 0, 4}) {
        WriteSection(counting, indices, type, section);
    }
    EXPECT_EQ(counting.counts, (std::vector<uint16_t>{3, 5, 4, 0, 0}));

    // Quantisation saturates instead of wrapping.
    const float big[5] = {1.5f, -1.5f, 0.5f, -0.25f, 0.0f};
    int16_t words[5];
    // The 0 and 1 act as right shifts: words[2] keeps 0.5 * 32768 = 16384, while words[3] is
    // halved from -8192 to -4096.
    QuantizeSection(big, kSectionSecondOrder, 0, 1, words);
    EXPECT_EQ(std::vector<int16_t>(words, words + 5), (std::vector<int16_t>{32767, -32768, 16384, -4096, 0}));
}

TEST(CrossCoefficients, SixteenBitSums) {
    struct Case {
        int16_t g, b;
        float values[4];
    };
    // The first and last values are g and b over 32768, and the second is (16384 - |g|) / 32768: g
    // = -8192 gives 8192 / 32768 = 0.25.
    const Case cases[] = {
        {16384, 1000, {0.5f, 0.0f, 0.0f, 1000.0f / 32768}},
        {8192, -300, {0.25f, 0.25f, 0.75f, -300.0f / 32768}},
        {-8192, 5, {-0.25f, 0.25f, 0.75f, 5.0f / 32768}},
        {0, 0, {0.0f, 0.5f, 0.5f, 0.0f}},
        {-16384, 0, {-0.5f, 0.0f, -1.0f, 0.0f}},  // 16384 + 16384 wraps in 16 bits
    };
    for (const Case& c : cases) {
        float v[4];
        CalcCrossCoefficients(c.g, c.b, v);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i], c.values[i]) << c.g << " " << i;
        }
    }
}

TEST(GainRegister, MixCurveAndLimits) {
    struct Case {
        uint32_t index;
        int gainIndex;
        int shift;
        int16_t value;
    };
    // The shift comes before the gain: 32767 >> 2 = 8191, then 8191 * 1.99526 = 16343.2, cut to
    // 16343. Multiplying first would give 16344.
    const Case cases[] = {
        {64, 64, 2, 8191},    // Mix 64: full dry and full wet
        {1, 64, 2, 0},        // Mix 127: no dry
        {127, 64, 2, 8191},
        {128, 64, 2, 8191},   // Mix 0
        {64, 70, 2, 16343},   // +6 dB
        {64, 30, 2, 516},     // below the table: -24 dB
        {64, 88, 2, 32767},   // limited
        {64, 120, 2, 32767},
        {32, 64, 0, 7934},
        {500, 64, 2, 8191},   // beyond the curve: last entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcGainRegister(kMixCurve, c.index, c.gainIndex, c.shift), c.value) << c.index;
    }
    // At +24 dB the product must stop at the lower limit and not wrap round to a positive word.
    const int16_t negative[] = {-32768};
    EXPECT_EQ(CalcGainRegister(negative, 0, 88, 0), -32768);
    EXPECT_EQ(CalcGainRegister({}, 0, 64, 0), 0);
}

}  // namespace
}  // namespace xhreverb
