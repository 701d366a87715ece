#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>

#include "ampsim/dsp/dsp_buffer.h"
#include "ampsim/dsp/fp_guard.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/dsp/value_curves.h"

using namespace ampsim;

TEST(DspBuffer, AllocationRoundsUpToAPowerOfTwo) {
    const struct {
        int32_t n, size;
    } cases[] = {{1094, 2048}, {2048, 2048}, {2049, 4096}, {1, 1}, {3, 4}, {1024, 1024}};
    for (const auto& c : cases) {
        DspBuffer b;
        EXPECT_EQ(AllocateDspBuffer(c.n, &b), 0);
        EXPECT_EQ(b.size, c.size) << c.n;
        EXPECT_NE(b.data, nullptr);
        for (int i = 0; i < b.size; ++i) ASSERT_EQ(b.data[i], 0.0);
    }
    DspBuffer b;
    for (int32_t bad : {0, -5, (1 << 30) + 1}) {
        EXPECT_EQ(AllocateDspBuffer(bad, &b), 1) << bad;
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.size, 0);
    }
    EXPECT_EQ(AllocateDspBuffer(16, nullptr), 1);
    EXPECT_EQ(FreeDspBuffer(nullptr), 1);
    EXPECT_EQ(FreeDspBuffer(&b), 0);
}

TEST(DspBuffer, DelayReadsBackAfterSteps) {
    DspBuffer b;
    ASSERT_EQ(AllocateDspBuffer(8, &b), 0);
    // Written at offset w, read back t samples later at w + t, also across the wrap.
    for (int n = 0; n < 20; ++n) {
        WriteDelay(2, b, n + 0.5);
        if (n >= 5) {
            EXPECT_EQ(ReadDelay(2 + 5, b), n - 5 + 0.5) << n;
        }
        StepDelay(b);
    }
    ClearDspBuffer(&b);
    EXPECT_EQ(b.position, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ReadDelay(i, b), 0.0);
    // Reallocation discards the contents.
    WriteDelay(0, b, 1.0);
    ASSERT_EQ(AllocateDspBuffer(16, &b), 0);
    EXPECT_EQ(ReadDelay(0, b), 0.0);
}

TEST(DspBuffer, FailedAllocationLeavesASafeEmptyBuffer) {
    DspBuffer b;
    ASSERT_EQ(AllocateDspBuffer(64, &b), 0);
    InjectDspBufferAllocationFailures(1);
    EXPECT_EQ(AllocateDspBuffer(2048, &b), 1);
    EXPECT_FALSE(IsDspBufferReady(b));
    EXPECT_EQ(b.size, 0);
    // An engine that missed the failure reads silence and writes nothing.
    WriteDelay(5, b, 1.0);
    EXPECT_EQ(ReadDelay(5, b), 0.0);
    StepDelay(b);
    EXPECT_EQ(b.position, 0);
    CabinetStage c;
    c.b1 = 0.25;
    c.d[0] = c.e[0] = 0.25;
    c.D = 0.5;
    c.t1 = 100, c.t2 = 200, c.T = 0.25;
    CabinetState st;
    EXPECT_EQ(ProcessTwoTapDelayStage(0.5, c, st, b), 0.0);
    EXPECT_EQ(ProcessTwoTapDelayStage(0.0, c, st, b), 0.5);
    ClearDspBuffer(&b);
    // The next allocation succeeds again.
    EXPECT_EQ(AllocateDspBuffer(2048, &b), 0);
    EXPECT_TRUE(IsDspBufferReady(b));
}

TEST(Smoother, ReachesItsTargetExactly) {
    for (double target : {1.0, -0.3, 1e-9}) {
        Smoother s;
        InitSmoother(44100, kSmootherFrequency, kSmootherStep, s);
        EXPECT_NEAR(s.coefficient, 1 - std::exp(-2 * std::numbers::pi * kSmootherFrequency / 44100), 1e-16);
        EXPECT_TRUE(StepSmoother(s));  // target equals current: nothing to do
        s.target = target;
        int steps = 0;
        while (!StepSmoother(s) && steps < 1000000) ++steps;
        EXPECT_LT(steps, 1000000);
        if (std::fabs(target) > 0.1) {
            EXPECT_GT(steps, 1000);  // an approach over tens of milliseconds, not a jump
        }
        EXPECT_EQ(s.current, target);
        EXPECT_TRUE(StepSmoother(s));
    }
    Smoother s;
    s.target = 0.7;
    InitSmoother(48000, kSmootherFrequency, kSmootherStep, s);
    EXPECT_EQ(s.current, 0.7);  // init jumps to the target
}

TEST(Smoother, PlannedStepsEqualTheBankStepBitForBit) {
    // The planned step, and the planned step into rows of values (the bank catching up from
    // the last row at the end of each stretch of 64), against the bank's own step. Seven smoothers (the bank pads to eight) rising, falling, arrived, a hair from their
    // targets, heading for zero; then the awkward ones: a zero whose target is the other
    // zero (equal, yet the bank step keeps its sign), a target that is not a number and a
    // current value that is infinite.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double current[7], target[7];
    } cases[] = {
        {{0.1, 0.2, 0.0, 0.2, -0.1, 0.1, std::nextafter(0.9, 0.0)}, {0.5, -0.3, 1e-9, 0.2, -0.7, 0.0, 0.9}},
        {{-0.0, 0.3, 0.0, -0.5, 0.4, 0.0, 0.0}, {0.0, -0.2, 0.0, 0.6, 0.4, -0.0, 0.25}},
        {{0.2, inf, -0.4, 0.0, 0.7, 0.3, -0.9}, {nan, 0.5, -0.4, 0.1, -0.7, 0.3, 0.9}},
        // One pair of four moving (the list), then two (every pair, two of them at rest).
        {{0.3, 0.3, 0.1, -0.1, 0.5, 0.5, 0.2}, {0.3, 0.3, 0.1, -0.1, 0.5, 0.6, 0.2}},
        {{0.3, 0.3, 0.1, -0.1, 0.5, 0.5, 0.2}, {0.3, -0.3, 0.1, -0.1, 0.5, 0.6, 0.2}},
    };
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        SmootherBank<7> bank, planned;
        InitSmoothers(48000, kSmootherFrequency, kSmootherStep, bank);
        for (int i = 0; i < 7; ++i) bank.current[i] = cases[at].current[i], bank.target[i] = cases[at].target[i];
        planned = bank;
        SmootherBank<7> rowed = bank;
        SmootherPlan<7> plan, rowPlan;
        PrepareSmootherSteps(planned, plan);
        double rows[64][8];
        bool arrived = false;
        for (int step = 0; step < 20000; ++step) {
            if (step % 64 == 0) PrepareSmootherSteps(rowed, rowPlan);
            arrived = StepSmoothers(bank);
            StepSmoothers(planned, plan);
            double* row = rows[step % 64];
            StepSmoothersInto(rowed, rowPlan, row);
            if (step % 64 == 63) FinishSmootherRows(rowed, row);
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(bits(planned.current[i]), bits(bank.current[i])) << at << " " << step << " " << i;
                ASSERT_EQ(bits(row[i]), bits(bank.current[i])) << at << " row " << step << " " << i;
            }
        }
        FinishSmootherRows(rowed, rows[(20000 - 1) % 64]);
        EXPECT_EQ(SmoothersArrived(planned), arrived) << at;
        EXPECT_EQ(SmoothersArrived(rowed), arrived) << at;
    }
}

// Where every pair moves, a bank whose size is a multiple of 4 steps four smoothers at a
// time on a processor with AVX, and two at a time without: both give the bank step's bits.
TEST(Smoother, EveryPairStepsTheSameFourOrTwoAtATime) {
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    SmootherBank<11> bank;  // twelve entries, the last one padding
    InitSmoothers(44100, kSmootherFrequency, kSmootherStep, bank);
    for (int i = 0; i < 11; ++i) {
        bank.current[i] = (i % 3 == 0 ? -0.3 : 0.2) + 0.05 * i;  // rising and falling mixed
        bank.target[i] = (i % 2 == 0 ? 0.6 : -0.4) - 0.01 * i;
    }
    SmootherBank<11> narrow = bank, wide = bank;
    SmootherPlan<11> narrowPlan, widePlan;
    PrepareSmootherSteps(narrow, narrowPlan);
    PrepareSmootherSteps(wide, widePlan);
    ASSERT_TRUE(narrowPlan.every);
    for (int step = 0; step < 30000; ++step) {
        StepSmoothers(bank);
        detail::StepPlanned(narrowPlan, narrow.current, false);
        if (detail::kHasAvx) detail::StepPlanned(widePlan, wide.current, true);
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(bits(narrow.current[i]), bits(bank.current[i])) << step << " " << i;
            if (detail::kHasAvx) {
                ASSERT_EQ(bits(wide.current[i]), bits(bank.current[i])) << "wide " << step << " " << i;
            }
        }
    }
    EXPECT_TRUE(SmoothersArrived(narrow));
}

TEST(Noise, NeverZeroAndTheSameEverywhere) {
    NoiseSource a(1), b(1);
    std::set<int32_t> seen;
    for (int i = 0; i < 100000; ++i) {
        const int32_t r = a.Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, NoiseSource::kMax);
        seen.insert(r);
        const double n = b.Next();
        ASSERT_NE(n, 0.0);
        ASSERT_LE(std::fabs(n), 16384 * NoiseSource::kScale);
        ASSERT_EQ(n, (r == 16384 ? 1 : r - 16384) * NoiseSource::kScale);
    }
    EXPECT_GT(seen.size(), 30000u);
    NoiseSource c(1);
    EXPECT_EQ(c.Rand(), 41);  // fixed sequence, the same on every target
}

TEST(ValueCurves, PotTapers) {
    const struct {
        double x;
        int type;
        double want;
    } cases[] = {
        // Type 0 of 0.5 by its polynomial: ((0.717 x + 0.275) x + 0.008) x.
        {0.5, 0, 0.162375},
        {0.5, 2, 0.842125},
        {0.5, 3, 0.237375},
        {1.0, 0, 1.0},
        {1.0, 2, 1.0},
        {1.0, 3, 1.0},
        {1.0, 4, 1.0},
        {0.3, 1, 0.3},
        {0.3, 7, 0.3},
        {-0.5, 1, 0.0},
        {1.5, 1, 1.0},
        {-0.2, 0, 0.003664},  // the result is limited, not the input
        {-1.0, 0, 0.0},
        {0.0, 4, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(polynomialCurve(c.x, c.type), c.want, 1e-12) << c.x << " " << c.type;
}

TEST(ValueCurves, PanLaw) {
    EXPECT_NEAR(PanLawGain(0.15), 0.9725, 5e-5);
    EXPECT_NEAR(PanLawGain(0.85), 0.2333, 5e-5);
    EXPECT_NEAR(PanLawGain(0.5), 0.7071, 5e-5);
    EXPECT_EQ(PanLawGain(0.0), 1.0);
    EXPECT_NEAR(PanLawGain(1.0), 0.0, 1e-15);
    EXPECT_GE(PanLawGain(1.0), 0.0);
}

TEST(ValueCurves, DecibelSteps) {
    EXPECT_EQ(HalfDbStepGain(0), 1.0);
    EXPECT_EQ(HalfDbStepGain(40), 10.0);
    EXPECT_NEAR(HalfDbStepGain(-1), std::pow(10.0, -1 / 40.0), 1e-7);
    for (int i = -300; i <= 300; ++i)
        EXPECT_NEAR(HalfDbStepGain(static_cast<int16_t>(i)) / std::pow(10.0, i / 40.0), 1.0, 1e-6)
            << i;

    const struct {
        int32_t i;
        int shift;
        int32_t want;
    } cases[] = {
        {64, 4, 2048}, {64, 0, 32767}, {120, 0, 32767}, {65, 0, 32767}, {63, 0, 29204},
        {40, 0, 2067}, {0, 0, 2067},   {88, 4, 32458},  {58, 2, 4105},
    };
    for (const auto& c : cases) EXPECT_EQ(dbIndexToGainAmp(c.i, c.shift), c.want) << c.i;
}

namespace {
uint32_t gReported = 0;
void RecordReport(uint32_t flags) { gReported |= flags; }
}  // namespace

TEST(FpGuard, ReportsUnderflowWithoutEndingTheProcess) {
    ZlibAbortUnderflow::SetReportHook(&RecordReport);
    volatile double tiny = 1e-300;
    {
        ZlibAbortUnderflow guard;
        volatile double clean = tiny * 1e5;
        (void)clean;
        EXPECT_EQ(guard.Check(), 0u);
        volatile double under = tiny * 1e-20;  // below the normal range
        (void)under;
        EXPECT_NE(guard.Check() & ZlibAbortUnderflow::kUnderflow, 0u);
        gReported = 0;
        volatile double again = tiny * 1e-15;
        (void)again;
    }  // the destructor reports instead of aborting
    EXPECT_NE(gReported & ZlibAbortUnderflow::kUnderflow, 0u);
    ZlibAbortUnderflow::SetReportHook(nullptr);
}
