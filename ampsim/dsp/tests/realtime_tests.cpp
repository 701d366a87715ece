// The per-sample paths never touch the heap: every allocation in the process is counted
// while they run.
#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.h"

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/dsp/value_curves.h"
#include "test_support.h"

using namespace ampsim;

// Prepares the buffers, then counts heap allocations while the designers and one long chain of
// stages run. The loop passes each sample through the stages in turn and gathers the results in
// one sum, so the test looks at allocation and finiteness and not at sound. Whatever owns heap
// memory must exist before the counting starts.
TEST(Realtime, PerSamplePathsDoNotAllocate) {
    // Set-up may allocate.
    constexpr double fs = 48000;
    const std::vector<int16_t> table = test::MakeStageTable();
    DspBuffer line;
    ASSERT_EQ(AllocateDspBuffer(4096, &line), 0);
    const CabinetEntry entry = test::CleanCabinetEntry();
    CabinetStage cab;
    ShaperStageA sa;
    ShaperStageB sb, sc;
    BalancedShaperStage bal;
    BalancedShaperStageB balB;
    EnvelopeGainStage env;
    double fir[kFirTaps];
    ASSERT_EQ(LoadFirCoefficients(1, 5, 2, fir), 0);

    // Counting covers everything from here on, so a vector or buffer created below this line would
    // fail the test.
    const xhalloc::CountingScope counting;
    // Designers run on the parameter thread but must not allocate either.
    DesignCabinetStage(fs, entry, 1.0, cab);
    DesignShaperStageA(fs, {2, -0.394, 86.39, -8}, table.data(), sa);
    DesignShaperStageB(fs, {6.68, -0.2, 5, 80}, {table.data(), 0}, sb);
    DesignShaperStageC(fs, {6.68, -0.768, 1, 0.367, 4.98}, {table.data(), 0}, sc);
    DesignBalancedShaperStage(fs, {215.1, 1.2, -0.00465, 0.6, 0.3, 0.2, 13.5, 0.5}, bal);
    DesignBalancedShaperStageB(fs, {224.947, -0.333, -0.005928, 0.41, 15}, balB);
    // Attaching a table is counted too, so switching tables must also stay off the heap.
    SetTableRecord(table.data(), 257, 128, bal.table);
    SetTableRecord(table.data(), 257, 128, balB.table);
    DesignEnvelopeGainStage(fs, {200, 6, 5, 0.5, 0.7, 1}, env);
    const ToneStackNetwork net{250000, 25000, 1e6, 1, 1, 0, 5e-10f, 2e-8f, 2e-8f, 47000, 0, 1, 32};
    const ToneStackCoefficients tone = MapToneStackCoefficients(DesignToneStack(fs, net, {0.5, 0.5, 0.5}));
    const TwoCoefficients lp = DesignMatchedLowpass(fs, 3000);
    const FirstOrderSection fo = SplitFirstOrderCoefficients({0.5, 0.2, 0.3});

    NoiseSource noise;
    Smoother sm;
    InitSmoother(fs, kSmootherFrequency, kSmootherStep, sm);
    // A target away from the start value keeps the smoother moving, so its active path is
    // exercised.
    sm.target = 1;
    CabinetState cs;
    ToneStackState ts;
    EnvelopeGainState es;
    // p holds one state per filter, except that the balanced stages share p[10] and p[11], and the
    // output clipper reuses p[0] and p[1]. No output value is compared, so the sharing does not
    // affect the checks.
    double h[kFirHistory] = {}, p[12] = {}, sum = 0, acc = 0;
    for (int n = 0; n < 4096; ++n) {
        // A repeatable signal between -0.4 and 0.4: n = 0 gives -0.4 and n = 1 gives -0.104. As 37
        // and 101 share no factor, all 101 levels occur before it repeats.
        const double x = 0.4 * ((n * 37) % 101 - 50) / 50.0;
        const double nz = noise.Next();
        StepSmoother(sm);
        double y = ProcessClampedOnePole(x, sm.current * 0.1, p[0]);
        y = ProcessClampedLowpass(y, lp.k0, lp.k1, p[1]);
        y = ProcessClampedHighpass(y, 0.01, p[2]) + ProcessScaledHighpass(y, 0.01, 2, p[3]);
        y = ProcessClampedLowShelf(y, 0.1, 0.5, p[4]) + ProcessClampedFeedbackStage(y, 0.9, 0.01, p[5]);
        y = ProcessFirstOrderSection(y, fo, p[6]) + SoftKneeClip(y) + SoftKneeClipHalf(y);
        // n & 1 alternates between the full and half forms of stage A, so both are counted.
        y = ProcessShaperStageA(y * 0.25, sa, p[7], n & 1) + ProcessShaperStageB(y * 0.25, sb, p[8]);
        y += ProcessShaperStageC(y * 0.25, sc, p[9]);
        y += ProcessBalancedShaperStage(y * 0.2, 0.1, bal, p[10], p[11], sum);
        y += ProcessBalancedShaperStageB(y * 0.2, balB, p[10], p[11]);
        y += ProcessEnvelopeGainStage(y, env, es);
        y = ProcessSplitBandStage(y, tone, ts);
        y = ProcessFirPair32(y, x, fir, h);
        y = ProcessTwoTapDelayStage(y, cab, cs, line) + ProcessOutputClipStage(y, 0.01, 0.01, 0.01, p[0], p[1]);
        StepDelay(line);
        // Adding the noise to the tone-stack state puts the generator's output to use in the
        // chain.
        ts.s1 += nz;
        // The step index runs from -40 to 39 and the decibel index from 0 to 99, so the gain
        // lookups are tried over a range and not at one point.
        acc += y + polynomialCurve(0.3, 0) + PanLawGain(0.2) + HalfDbStepGain(static_cast<int16_t>(n % 80 - 40)) +
               dbIndexToGainAmp(n % 100, 2);
    }
    // The count is read as an argument, before the test library could allocate a failure message.
    EXPECT_EQ(counting.Count(), 0);
    // Infinity or NaN in any sample stays in the running sum, so one check at the end covers the
    // whole run.
    EXPECT_TRUE(std::isfinite(acc));
}
