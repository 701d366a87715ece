#include "tubeline_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../../wmq/common/misc/tests/assert_capture.h"
#include "core_rig.h"

namespace {

constexpr double kPi = 3.141592653589793;
using xhalloc::gAllocations;
}  // namespace

using namespace ampsim;

namespace {

std::vector<float> Sine(int n, double f, double fs, double a) {
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) s[std::size_t(i)] = float(a * std::sin(2 * kPi * f * i / fs));
    return s;
}

}  // namespace

TEST(TubelineCore, TailAndParameterRouting) {
    // 44100 0.332517 = 14663.999 -> 14663; 48000 0.332517 = 15960.8 -> 15960.
    EXPECT_EQ(TubelineTailSamples(44100), 14663u);
    EXPECT_EQ(TubelineTailSamples(48000), 15960u);
    EXPECT_EQ(TubelineTailSamples(1e300), 4294967295u);  // held to 32 bits
    EXPECT_EQ(TubelineTailSamples(NAN), 0u);
    Rig rig(48000);
    EXPECT_EQ(rig.core.GetTailSamples(), 15960u);
    rig.core.SetSampleRate(1e12);  // not a rate the engine can run at: ignored
    EXPECT_EQ(rig.core.GetSampleRate(), 48000);
    EXPECT_EQ(rig.core.GetEngine().SampleRate(), 48000);
    rig.core.SetParameter(6, 63.9f);  // truncated
    EXPECT_EQ(rig.core.GetEngine().Control(kCleanOutput), 63);
    rig.core.SetParameter(1, NAN);  // the lowest
    EXPECT_EQ(rig.core.GetEngine().Control(kCleanDistortion), 0);
    rig.core.SetParameter(1, 1e9f);
    EXPECT_EQ(rig.core.GetEngine().Control(kCleanDistortion), 100);
    rig.core.SetParameter(11, 1.0f);  // BYPASS goes to the bypass target, not a control
    EXPECT_EQ(rig.core.GetEngine().Control(11), 8);
    EXPECT_TRUE(rig.core.GetEngine().SmoothingActive());
}

TEST(TubelineCore, SixtyFourBitAndEmptyBlocks) {
    Rig rig;
    auto in = Block(2, 64, 0.5f), out = Block(2, 64, 3.0f);
    EXPECT_EQ(rig.Run(in, out, 1), 999);
    EXPECT_EQ(out[0][0], 3.0f);
    // No channels or null buffers: changes still apply, nothing is written.
    rig.core.DoActivate();
    std::vector<std::vector<float>> none;
    WMQ_ProcessData d{};
    d.numSamples = 64;
    ParameterChangeList* noList = nullptr;
    d.parameterChanges = noList;
    rig.core.SetParameter(6, 100);
    EXPECT_EQ(rig.core.Process(d), 0);
    EXPECT_EQ(rig.core.GetEngine().Control(kCleanOutput), 100);
    float* nulls[2] = {nullptr, nullptr};
    d.inputs = nulls;
    d.outputs = nulls;
    d.numInputs = d.numOutputs = 2;
    EXPECT_EQ(rig.core.Process(d), 0);
}

TEST(TubelineCore, MonoFeedsChannelZeroTwice) {
    Rig mono, stereo;
    auto in1 = Block(1, 1024, 0), out1 = Block(1, 1024, 0);
    in1[0] = Sine(1024, 220, 48000, 0.2);
    auto in2 = Block(2, 1024, 0), out2 = Block(2, 1024, 0);
    in2[0] = in2[1] = in1[0];
    ASSERT_EQ(mono.Run(in1, out1), 0);
    ASSERT_EQ(stereo.Run(in2, out2), 0);
    EXPECT_EQ(out1[0], out2[0]);
}

TEST(TubelineCore, HostBypassAndMeters) {
    Rig rig;
    auto in = Block(2, 512, 0), out = Block(2, 512, 0);
    in[0] = Sine(512, 440, 48000, 0.5);
    in[1] = Sine(512, 660, 48000, 0.25);
    for (int b = 0; b < 8; ++b) rig.Run(in, out);
    // Meters: input 0 louder than input 1, every value a step of 1/34.
    for (int32_t m = 0; m < 4; ++m) {
        const float v = rig.Meter(m);
        EXPECT_GT(v, 0.0f) << m;
        EXPECT_FLOAT_EQ(v * 34, std::round(v * 34)) << m;
    }
    EXPECT_GT(rig.Meter(0), rig.Meter(1));
    rig.core.Reset();
    for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(rig.Meter(m), 0.0f);

    std::vector<float*> ip{in[0].data(), in[1].data()}, op{out[0].data(), out[1].data()};
    WMQ_ProcessData d = WMQ_MakeProcessData(ip.data(), 2, op.data(), 2, 512);
    EXPECT_EQ(rig.core.ProcessBypassed(d), 0);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
}

// Bypassed blocks report the meters too: with the engine out of the path they fall.
TEST(TubelineCore, BypassedBlocksReportTheFallingMeters) {
    Rig rig;
    auto in = Block(2, 512, 0), out = Block(2, 512, 0);
    in[0] = in[1] = Sine(512, 440, 48000, 0.5);
    for (int b = 0; b < 8; ++b) rig.Run(in, out);
    float played[4];
    for (int32_t m = 0; m < 4; ++m) {
        played[m] = rig.Meter(m);
        EXPECT_GT(played[m], 0.0f) << m;
    }
    for (int b = 0; b < 200; ++b) rig.Run(in, out, 0, true);  // 2.1 s
    for (int32_t m = 0; m < 4; ++m) EXPECT_LT(rig.Meter(m), played[m]) << m;
    EXPECT_EQ(out[0], in[0]);
}

TEST(TubelineCore, BlocksDoNotAllocate) {
    Rig rig(96000);
    rig.core.DoActivate();
    auto in = Block(2, 64, 0), out = Block(2, 64, 0);
    in[0] = in[1] = Sine(64, 440, 96000, 0.3);
    rig.core.SetParameter(8, 2);  // vibrato
    gAllocations = 0;
    tCounting = true;
    for (int b = 0; b < 200; ++b) {
        rig.core.SetParameter(b % 11, float(b % 100));  // new designs, smoothers moving
        rig.Run(in, out);
    }
    tCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

// Without a meter buffer the core writes no meter: no framework report on any block.
TEST(TubelineCore, NoMeterBufferNoMeterWrite) {
    Rig rig;
    rig.effect.SetVuBuffer(nullptr);
    wmqtest::AssertCapture capture;
    auto in = Block(2, 64, 0), out = Block(2, 64, 0);
    in[0] = in[1] = Sine(64, 440, 48000, 0.3);
    EXPECT_EQ(rig.Run(in, out), 0);
    rig.core.Reset();
    EXPECT_TRUE(capture.reports.empty());
}

// A rate far below 1 Hz (as a host may send one) is no more usable than 0: each model keeps
// its last rate and plays as at that rate. Near the smallest doubles the engines' designs
// would otherwise go NaN and index their stage tables with it.
template <typename Core>
void ExpectTinyRatesIgnored() {
    for (const double rate : {0.5, 1e-300, 1e-306, 5e-324}) {
        SCOPED_TRACE(rate);
        QuietWrapper wrapper;
        ZOldEffect effect{&wrapper};
        Core core{&effect}, reference{&effect};
        core.DoSetSampleRate(48000);
        reference.DoSetSampleRate(48000);
        core.DoSetSampleRate(rate);
        EXPECT_EQ(core.GetSampleRate(), 48000);
        core.DoActivate();
        reference.DoActivate();
        std::vector<float> in = Sine(256, 440, 48000, 0.3), out(256), expected(256);
        float* ip[] = {in.data(), in.data()};
        float* op[] = {out.data(), out.data()};
        float* ep[] = {expected.data(), expected.data()};
        WMQ_ProcessData d = WMQ_MakeProcessData(ip, 1, op, 1, 256);
        ASSERT_EQ(core.Process(d), 0);
        d.outputs = ep;
        ASSERT_EQ(reference.Process(d), 0);
        EXPECT_EQ(out, expected);
    }
}

TEST(TubelineCore, TinyRatesKeepTheLastUsableRate) {
    ExpectTinyRatesIgnored<ampsim::TubelineClean>();
    ExpectTinyRatesIgnored<ampsim::TubelineDrive>();
    ExpectTinyRatesIgnored<ampsim::TubelineLead>();
    ExpectTinyRatesIgnored<ampsim::TubelineCrunch>();
}
