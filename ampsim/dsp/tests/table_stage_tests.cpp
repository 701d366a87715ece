// The table-driven amplifier stages against hand-computed steps. On a linear table (entry
// i = 128 (i - 128)) the shaper is exactly 2x for |x| <= 0.25, so every step below is plain
// arithmetic: with no saturation the table input is o = 64 (2 u g + bias) and the shaper
// gives 2o. All values are exact binary fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/primitives.h"

using namespace ampsim;

namespace {

struct LinearTable {
    std::vector<int16_t> entries;
    TableRecord record;
    LinearTable() : entries(kStageTableCount) {
        for (int i = 0; i < kStageTableCount; ++i) entries[std::size_t(i)] = int16_t(128 * (i - 128));
        SetTableRecord(entries.data(), kStageTableCount, kStageTableCentre, record);
    }
};

}  // namespace

TEST(TableStages, LinearTableDoublesItsInput) {
    LinearTable t;
    for (double x : {-0.25, -0.1, 0.0, 0.0625, 0.2, 0.25}) EXPECT_DOUBLE_EQ(tableShaper(x, t.record, 10), 2 * x) << x;
}

TEST(TableStages, ShaperStageA) {
    LinearTable t;
    ShaperStageA c;
    c.g = 1.0 / 256, c.f = 0.5, c.fb = 0.5, c.bias = 1.0 / 1024, c.out0 = 0.5, c.table = t.record;
    const struct {
        bool half;
        double x, p, y, p1;
    } cases[] = {
        // b = (0.125 0.5 + 0.25)/2 = 0.15625; o = 64 (2 b/256 + 1/1024) = 0.140625;
        // y = 0.5 - 0.28125 = 0.21875; p = (0.21875 - 0.125) 0.5 + 0.125 = 0.171875.
        {false, 0.25, 0.125, 0.21875, 0.171875},
        // Half: b = (0.0625 + 0.125)/2 = 0.09375; o = 0.109375; y = 0.28125; p = 0.203125.
        {true, 0.25, 0.125, 0.28125, 0.203125},
        // b = (0 + -0.25)/2 = -0.125; o = 64 (-1/1024 + 1/1024) = 0; y = 0.5; p = 0.25.
        {false, -0.25, 0.0, 0.5, 0.25},
    };
    StageCurve curve;
    MakeStageCurve(t.entries.data(), curve);
    for (const auto& k : cases) {
        double p = k.p;
        EXPECT_DOUBLE_EQ(ProcessShaperStageA(k.x, c, p, k.half), k.y) << k.half << " " << k.x;
        EXPECT_DOUBLE_EQ(p, k.p1) << k.half << " " << k.x;
        p = k.p;
        EXPECT_DOUBLE_EQ(ProcessShaperStageA(k.x, c, curve, p, k.half), k.y) << "curve " << k.half << " " << k.x;
        EXPECT_DOUBLE_EQ(p, k.p1) << "curve " << k.x;
    }
}

TEST(TableStages, ShaperStagesBAndC) {
    LinearTable t;
    ShaperStageB c;
    c.g = 1.0 / 256, c.d = 0.125, c.k1 = 0.5, c.k2 = 0.25, c.bias = 1.0 / 1024, c.out0 = 0.5, c.table = t.record;
    // x 0.5, p 0.25: b = 0.125; o = 64 (0.25/256 + 1/1024) = 0.125; y = 0.5 - 0.25 = 0.25.
    double p = 0.25;
    EXPECT_DOUBLE_EQ(ProcessShaperStageB(0.5, c, p), 0.25);
    // B: ((0.125 0.5 + 0.25)/2 + unit(0.25) 0.25) 2 = (0.15625 + 0.0625) 2 = 0.4375.
    EXPECT_DOUBLE_EQ(p, 0.4375);
    p = 0.25;
    EXPECT_DOUBLE_EQ(ProcessShaperStageC(0.5, c, p), 0.25);
    // C: (unit(0.25 0.5) + 0.125) 0.25 + 0.25 = 0.3125.
    EXPECT_DOUBLE_EQ(p, 0.3125);
    // x -0.5, p 0: b = -0.25; o = 64 (-0.5/256 + 1/1024) = -0.0625; y = 0.625.
    // B: ((-0.125 + 0)/2 + unit(-0.125) 0.25) 2 = -0.125.
    p = 0;
    EXPECT_DOUBLE_EQ(ProcessShaperStageB(-0.5, c, p), 0.625);
    EXPECT_DOUBLE_EQ(p, -0.125);
}

TEST(TableStages, BalancedShaperStage) {
    LinearTable t;
    BalancedShaperStage c;
    c.g1 = 1.0 / 512, c.g0 = 1.0 / 256, c.d = 0.5, c.k2 = 0.25, c.k1 = 0.5, c.k0 = 0.5;
    c.bias1 = -1.0 / 256, c.bias0 = -1.0 / 512, c.m = 1.0 / 1024, c.table = t.record;
    double p0 = 0.125, p1 = -0.125, sum = 9;
    // a 0.25, v 0.5 (m v = 1/2048).
    // First half: u = -0.1875; o = 64 (-0.375/256 + 1/2048 - 1/512) = -0.1875; y0 = -1 + 0.375
    // = -0.625; r = unit(0.3125 0.5) = 0.15625; p0 = (0.15625 - 0.1875) 0.5 + 0.125 = 0.109375.
    // Second half: u = 0.1875; o = 64 (0.375/512 + 1/2048 - 1/256) = -0.171875; y1 = -0.65625;
    // r = unit(0.6875 0.25) = 0.171875; p1 = (0.171875 + 0.1875) 0.5 - 0.125 = 0.0546875.
    // Sum (y1 + y0) 0.25 = -0.3203125; output y1 - y0 = -0.03125.
    EXPECT_DOUBLE_EQ(ProcessBalancedShaperStage(0.25, 0.5, c, p0, p1, sum), -0.03125);
    EXPECT_DOUBLE_EQ(p0, 0.109375);
    EXPECT_DOUBLE_EQ(p1, 0.0546875);
    EXPECT_DOUBLE_EQ(sum, -0.3203125);
}

TEST(TableStages, BalancedShaperStageB) {
    LinearTable t;
    BalancedShaperStageB c;
    c.g = 1.0 / 256, c.d = 0.5, c.k1 = 0.5, c.k2 = 0.25, c.bias0 = 1.0 / 1024, c.bias1 = -1.0 / 1024;
    c.table = t.record;
    double p0 = 0.125, p1 = -0.125;
    // First half (bias1): u = -0.1875; o = 64 (-0.375/256 - 1/1024) = -0.15625; t0 = -0.3125;
    // p0 = (unit(0.3125 0.5) - 0.1875) 0.25 + 0.125 = 0.1171875.
    // Second half (bias0): u = 0.1875; o = 0.15625; t1 = 0.3125;
    // p1 = (unit(0.6875 0.5) + 0.1875) 0.25 - 0.125 = 0.0078125. Output t0 - t1 = -0.625.
    EXPECT_DOUBLE_EQ(ProcessBalancedShaperStageB(0.25, c, p0, p1), -0.625);
    EXPECT_DOUBLE_EQ(p0, 0.1171875);
    EXPECT_DOUBLE_EQ(p1, 0.0078125);
}

// The curve read against tableShaper, bit for bit, on a bent table: inputs that put the table
// position a few ulps either side of every entry (where the floor's shortcut must step back),
// both clipped ends and a spread of ordinary values.
TEST(TableStages, CurveReadIsTableShaperExactly) {
    std::vector<int16_t> entries(kStageTableCount);
    for (int i = 0; i < kStageTableCount; ++i)
        entries[std::size_t(i)] = int16_t(std::lround(30000 * std::tanh((i - 140) / 50.0)) + (i % 7) * 11);
    StageCurve curve;
    MakeStageCurve(entries.data(), curve);
    ShaperStageA a;
    a.g = 0.0837, a.f = 0.031, a.fb = -0.43, a.bias = -37 / 32768.0, a.out0 = entries[128 - 37] / 32768.0;
    SetTableRecord(entries.data(), kStageTableCount, kStageTableCentre, a.table);
    ShaperStageB sc;
    sc.g = 0.0713, sc.d = 0.004, sc.k1 = 0.7, sc.k2 = 0.012, sc.bias = 21 / 32768.0, sc.out0 = entries[149] / 32768.0;
    sc.table = a.table;
    BalancedShaperStageB s;
    s.g = 0.0611, s.d = -0.002, s.k1 = 0.6, s.k2 = 0.0031, s.bias0 = 11 / 32768.0, s.bias1 = -5 / 32768.0;
    s.table = a.table;
    BalancedShaperStage w;
    w.g1 = 0.0577, w.g0 = 0.0649, w.d = 0.003, w.k2 = 0.41, w.k1 = 0.58, w.k0 = 0.0107;
    w.bias1 = -13 / 32768.0, w.bias0 = 7 / 32768.0, w.m = 0.0213, w.table = a.table;

    std::vector<double> inputs;
    for (int k = -130; k <= 130; ++k) {
        // x with the stage's p at 0: table position (2 (x/2) g + bias) 32768 = k.
        double x = (k / 32768.0 - a.bias) / a.g;
        for (int step = 0; step < 4; ++step) x = std::nextafter(x, -2.0);
        for (int step = 0; step < 9; ++step, x = std::nextafter(x, 2.0)) inputs.push_back(x);
    }
    for (int i = 0; i < 2000; ++i) inputs.push_back(2.4 * std::sin(i * 0.731) * std::cos(i * 0.113));
    for (double x : {-2.0, -1.0, 1.0, 2.0}) inputs.push_back(x);

    double pa = 0, pb = 0, ha = 0, hb = 0, ca = 0, cb = 0, qa0 = 0.01, qa1 = -0.02, qb0 = 0.01, qb1 = -0.02;
    double ba = 0, bb = 0, wa0 = 0.01, wa1 = -0.02, wb0 = 0.01, wb1 = -0.02, wsa = 0, wsb = 0;
    for (double x : inputs) {
        double p = 0, q = 0;
        ASSERT_EQ(ProcessShaperStageA(x, a, p, false), ProcessShaperStageA(x, a, curve, q, false)) << x;
        ASSERT_EQ(p, q) << x;
        // And along runs, where the feedback moves the position.
        ASSERT_EQ(ProcessShaperStageA(x, a, pa, false), ProcessShaperStageA(x, a, curve, pb, false)) << x;
        ASSERT_EQ(pa, pb) << x;
        ASSERT_EQ(ProcessShaperStageA(x, a, ha, true), ProcessShaperStageA(x, a, curve, hb, true)) << x;
        ASSERT_EQ(ha, hb) << x;
        ASSERT_EQ(ProcessShaperStageC(x, sc, ca), ProcessShaperStageC(x, sc, curve, cb)) << x;
        ASSERT_EQ(ca, cb) << x;
        const double u = x / 2.4;
        ASSERT_EQ(ProcessBalancedShaperStageB(u, s, qa0, qa1), ProcessBalancedShaperStageB(u, s, curve, qb0, qb1)) << u;
        ASSERT_EQ(qa0, qb0) << u;
        ASSERT_EQ(qa1, qb1) << u;
        ASSERT_EQ(ProcessShaperStageB(x, sc, ba), ProcessShaperStageB(x, sc, curve, bb)) << x;
        ASSERT_EQ(ba, bb) << x;
        // The sag input v moves both operating points.
        const double v = std::sin(x * 3.1);
        ASSERT_EQ(ProcessBalancedShaperStage(u, v, w, wa0, wa1, wsa),
                  ProcessBalancedShaperStage(u, v, w, curve, wb0, wb1, wsb)) << u;
        ASSERT_EQ(wa0, wb0) << u;
        ASSERT_EQ(wa1, wb1) << u;
        ASSERT_EQ(wsa, wsb) << u;
    }
}

TEST(TableStages, EnvelopeGainStage) {
    EnvelopeGainStage c;
    c.a = 0.5, c.e = 0.5, c.h = 0.25, c.hm1 = 0.125, c.k = 0.5, c.w1 = 1.0 / 64, c.w2 = 1.0 / 32, c.w3 = 0.5;
    EnvelopeGainState s;
    s.m = 0.25, s.G = 0.5, s.t1 = 0.25, s.r1 = 0.125;
    // m = 0.25 0.5 + 0.25 = 0.375; o = 0.125 0.5 + 0.5 = 0.5625; r = (0.28125 + 0.125) 0.5
    // = 0.203125; G = 0.453125; t = 0.453125 0.5625 = 0.2548828125;
    // y = (t/64 + 0.25/32) 16 + 0.125 0.5 = 0.188720703125 + 0.0625 = 0.251220703125.
    EXPECT_DOUBLE_EQ(ProcessEnvelopeGainStage(0.5, c, s), 0.251220703125);
    EXPECT_DOUBLE_EQ(s.m, 0.375);
    EXPECT_DOUBLE_EQ(s.G, 0.453125);
    EXPECT_DOUBLE_EQ(s.t1, 0.2548828125);
    EXPECT_DOUBLE_EQ(s.r1, 0.251220703125);
}
