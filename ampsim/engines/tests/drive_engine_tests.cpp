#include "ampsim/engines/drive_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "ampsim/engines/stage_tables.h"
#include "amp_test_support.h"

using namespace ampsim;
using namespace amptest;

namespace {

void ExpectSection(const FirstOrderSection& got, const FirstOrderCoefficients& want, const char* what) {
    const FirstOrderSection w = SplitFirstOrderCoefficients(want);
    EXPECT_NEAR(got.c0, w.c0, 1e-9 * (1 + std::fabs(w.c0))) << what;
    EXPECT_NEAR(got.c1, w.c1, 1e-9 * (1 + std::fabs(w.c1))) << what;
    EXPECT_NEAR(got.c2, w.c2, 1e-9 * (1 + std::fabs(w.c2))) << what;
}

FirstOrderCoefficients Fo(const Section& s) {
    return {s.b0, s.b1, s.A1};
}

void ExpectShapePreserving(const int16_t* t, const StageSamples& y) {
    for (int k = 0; k < kStageSampleCount; ++k) ASSERT_EQ(t[16 * k], y[std::size_t(k)]) << k;
    for (int k = 0; k + 1 < kStageSampleCount; ++k) {
        const int lo = std::min(y[std::size_t(k)], y[std::size_t(k + 1)]);
        const int hi = std::max(y[std::size_t(k)], y[std::size_t(k + 1)]);
        const bool rising = y[std::size_t(k + 1)] >= y[std::size_t(k)];
        for (int i = 16 * k; i < 16 * k + 16; ++i) {
            ASSERT_GE(t[i + 1], lo) << i;
            ASSERT_LE(t[i + 1], hi) << i;
            if (rising)
                ASSERT_LE(t[i], t[i + 1]) << i;
            else
                ASSERT_GE(t[i], t[i + 1]) << i;
        }
    }
}

}  // namespace

TEST(StageTables, GivenEntriesExactAndShapeKept) {
    ExpectShapePreserving(StageTableA(), kTableASamples);
    ExpectShapePreserving(StageTableD(), kTableDSamples);
    ExpectShapePreserving(StageTableL1(), kTableL1Samples);
    ExpectShapePreserving(StageTableL2(), kTableL2Samples);
    ExpectShapePreserving(StageTableK1(), kTableK1Samples);
    ExpectShapePreserving(StageTableK2(), kTableK2Samples);
    EXPECT_EQ(StageTableA()[128], -10331);  // the list's value, not the remark's -10043
    EXPECT_EQ(StageTableD()[256], -17);     // D falls on its last interval
    EXPECT_LT(StageTableD()[250], -15);
}

TEST(StageTables, InterpolationByHand) {
    // Straight samples (slope 10 per entry) give a straight table: entry i = 10 i.
    StageSamples line{};
    for (int k = 0; k < kStageSampleCount; ++k) line[std::size_t(k)] = int16_t(160 * k);
    const StageTableData a = InterpolateStageTable(line);
    for (int i = 0; i <= 256; i += 7) EXPECT_EQ(a[std::size_t(i)], 10 * i) << i;
    // A single step between flat sides has zero end slopes: y = 1600 (3 s^2 - 2 s^3);
    // s = 1/2 -> 800, s = 1/4 -> 1600 (3/16 - 2/64) = 250.
    StageSamples step{};
    for (int k = 8; k < kStageSampleCount; ++k) step[std::size_t(k)] = 1600;
    const StageTableData b = InterpolateStageTable(step);
    EXPECT_EQ(b[7 * 16 + 8], 800);
    EXPECT_EQ(b[7 * 16 + 4], 250);
    EXPECT_EQ(b[5 * 16 + 8], 0);
    // Rising into a peak and falling: the peak sample is a zero slope, nothing overshoots it.
    StageSamples peak{};
    for (int k = 0; k < kStageSampleCount; ++k) peak[std::size_t(k)] = int16_t(k <= 8 ? 1000 * k : 1000 * (16 - k));
    const StageTableData c = InterpolateStageTable(peak);
    for (int i = 112; i <= 144; ++i) EXPECT_LE(c[std::size_t(i)], 8000) << i;
}

TEST(EqualiserTables, FixedRowsAndRowsBetween) {
    const EqualiserTable& p1 = EqualiserP1();
    const EqualiserTable& p2 = EqualiserP2();
    EXPECT_EQ(p1[0][5][1], 2.477f);
    EXPECT_EQ(p1[3][10][0], 13.9f);
    EXPECT_EQ(p1[4][0][4], -1.21f);
    // Row 2, block 1, column 0: -0.85 + (-5.9 + 0.85) 2/5 = -2.87.
    EXPECT_NEAR(p1[1][2][0], -2.87, 1e-5);
    // Row 8, block 3, column 0: -4.2 + (13.9 + 4.2) 3/5 = 6.66.
    EXPECT_NEAR(p1[3][8][0], 6.66, 1e-5);
    // P2's own row 10, blended into rows 6-9: -5.9 + (-11.9 + 5.9) 3/5 = -9.5.
    EXPECT_EQ(p2[1][10][0], -11.9f);
    EXPECT_EQ(p2[3][10][4], 10.26f);
    EXPECT_NEAR(p2[1][8][0], -9.5, 1e-5);
    EXPECT_EQ(p2[1][5][0], p1[1][5][0]);
    EXPECT_EQ(p2[0], p1[0]);
    EXPECT_EQ(p2[4], p1[4]);
}

TEST(EqualiserTables, BilinearRead) {
    const EqualiserTable& p1 = EqualiserP1();
    // u = 0.25 -> rows 2 and 3 halfway = row 2.5 = row 0 + (row 5 - row 0)/2; v = 1.5:
    // column 1: 2.246 + 0.231/2 = 2.3615; column 2: 2.272 + 0.156/2 = 2.35; mean 2.35575.
    EXPECT_NEAR(EqualiserValue(p1, 0, 0.25, 1.5), 2.35575, 1e-5);
    // u = 0.95 blends rows 9 and 10: row 9 = 2.462 + (2.34 - 2.462) 4/5 = 2.3644, row 10 = 2.34,
    // halfway 2.3522 (column 0).
    EXPECT_NEAR(EqualiserValue(p1, 0, 0.95, 0.0), 2.3522, 1e-5);
    // The top corner has no next row or column.
    EXPECT_NEAR(EqualiserValue(p1, 0, 1.0, 4.0), 2.182, 1e-6);
    EXPECT_NEAR(EqualiserValue(p1, 1, 1.0, 3.5), (-10.1 - 7.5) / 2, 1e-5);
}

TEST(DriveEngine, OversamplingByRate) {
    const struct {
        double fs;
        int32_t q;
    } cases[] = {{44100, 2}, {48000, 2}, {88200, 1}, {96000, 1}, {192000, 1}};
    for (const auto& c : cases) {
        QpnTubelineDrive e;
        e.SetSampleRate(c.fs);
        EXPECT_EQ(e.Oversampling(), c.q) << c.fs;
        RunBlock(e, Tone(64, 1000, c.fs, 0.2));
        EXPECT_EQ(e.MainSectionRuns(), 64 * c.q) << c.fs;
        // Stage 1 at fs, stages 2 and 3 at fs q.
        EXPECT_EQ(e.Stage(0).f, onePoleCoefficient(c.fs, 83.9333)) << c.fs;
        EXPECT_EQ(e.Stage(1).f, onePoleCoefficient(c.fs * c.q, 83.9752)) << c.fs;
        EXPECT_EQ(e.Stage(2).f, onePoleCoefficient(c.fs * c.q, 83.9543)) << c.fs;
    }
    // A rate change across 48 kHz redesigns the oversampled stages.
    QpnTubelineDrive e;
    e.SetSampleRate(96000);
    e.SetSampleRate(48000);
    EXPECT_EQ(e.Oversampling(), 2);
    EXPECT_EQ(e.OutputHighpass(), DesignHighpassCoefficient(96000, 8.5));  // Raw1: a = 8.5 Hz
}

TEST(DriveEngine, PresenceSectionByType) {
    enum Kind { kRc, kMatched, kShelf };
    const struct {
        int32_t type;
        Kind kind;
        int record;
        double a, b;
    } cases[] = {
        {kRaw1, kShelf, 0, 8.5, 8.5},
        {kRaw2, kRc, 3, 4.300000190734863, 4.300000190734863},
        {kVintage1, kShelf, 0, 8.5, 8.5},
        {kVintage2, kRc, 3, 4.300000190734863, 4.300000190734863},
        {kModern1, kRc, 0, 4.300000190734863, 13.5},
        {kModern2, kMatched, 0, 4.300000190734863, 13.5},
    };
    const double fs2 = 88200;
    for (const auto& c : cases) {
        QpnTubelineDrive e;
        e.SetSampleRate(44100);
        e.SetKnobValue(kDriveAmpType, c.type);
        e.SetKnobValue(kDrivePresence, 30);
        FirstOrderCoefficients want;
        if (c.kind == kRc)
            want = DesignRcNetworkSection(fs2, kDrivePresenceNetworks[c.record], polynomialCurve(0.7, 0));
        else if (c.kind == kMatched)
            want = Fo(DesignMatchedOnePoleScaled(fs2, 20000, 0.8320000171661377, 0));
        else
            want = Fo(DesignFilterStageByType(4, fs2, 43, -10.8, 1, 1, 0));
        ExpectSection(e.PresenceSectionTarget(), want, "presence");
        EXPECT_EQ(e.OutputHighpass(), DesignHighpassCoefficient(fs2, c.a)) << c.type;
        EXPECT_EQ(e.BalancedStage().k2, DesignOnePoleDouble(fs2, c.b)) << c.type;
    }
    // PRESENCE 100 on Modern1 evaluates the network at position 0.
    QpnTubelineDrive e;
    e.SetSampleRate(96000);
    e.SetKnobValue(kDriveAmpType, kModern1);
    e.SetKnobValue(kDrivePresence, 100);
    ExpectSection(e.PresenceSectionTarget(), DesignRcNetworkSection(96000, kDrivePresenceNetworks[0], 0.0), "R1 at 0");
}

TEST(DriveEngine, GainNetworkAndLevels) {
    QpnTubelineDrive e;
    e.SetSampleRate(48000);
    e.SetKnobValue(kDriveAmpType, kVintage1);
    e.SetKnobValue(kDriveGain, 0);
    // GAIN 0: position 1e-6 on network 1 at the preamp rate, the second section's b doubled.
    TwoFirstOrderSections n = toneStackCoefficients(48000, kDriveGainNetworks[1], 1e-6);
    ExpectSection(e.GainSectionTarget(0), n.first, "gain 1");
    n.second.b0 *= 2, n.second.b1 *= 2;
    ExpectSection(e.GainSectionTarget(1), n.second, "gain 2");
    // Raw types use network 0.
    e.SetKnobValue(kDriveAmpType, kRaw2);
    e.SetKnobValue(kDriveGain, 100);
    ExpectSection(e.GainSectionTarget(0), toneStackCoefficients(48000, kDriveGainNetworks[0], 1.0).first, "raw");
    // MASTER 50: ((0.717/2 + 0.275)/2 + 0.008)/2 = (0.31675 + 0.008)/2 = 0.162375, halved.
    EXPECT_NEAR(e.MasterTarget(), 0.0811875, 1e-12);
    // OUTPUT 64: 0.5 (64/127)^2 = 2048/16129.
    EXPECT_NEAR(e.OutputGainTarget(), 2048.0 / 16129, 1e-15);
    // Input level 64: 2048 shifted right by 2 = 512, /32768; output level 64: 0 dB, halved.
    EXPECT_DOUBLE_EQ(e.InputGain(), 1.0 / 64);
    EXPECT_DOUBLE_EQ(e.OutputLevel(), 0.5);
}

TEST(DriveEngine, EqualiserSections) {
    // Modern1 (t 2, r 1): P1 at column 1; TREBLE 50 is row 5.
    QpnTubelineDrive e;
    e.SetSampleRate(44100);
    e.SetKnobValue(kDriveAmpType, kModern1);
    ExpectSection(e.EqualiserSectionTarget(0),
                  Fo(DesignFilterStageByType(6, 88200, std::pow(10.0, double(2.477f)), double(-8.8f), 1, 1, 0)), "eq1");
    Section s2 = DesignFilterStageByType(6, 88200, std::pow(10.0, double(3.176f)), double(0.9f), 1,
                                         std::pow(10.0, double(-2.14f) / 20) * 0.25, 0);
    s2.b0 *= 4, s2.b1 *= 4;
    ExpectSection(e.EqualiserSectionTarget(1), Fo(s2), "eq2");
    // Modern2 (t 3, s 0): P2; PRESENCE 0 -> column 0; TREBLE 100 -> row 10.
    e.SetKnobValue(kDriveAmpType, kModern2);
    e.SetKnobValue(kDriveTreble, 100);
    ExpectSection(e.EqualiserSectionTarget(0),
                  Fo(DesignFilterStageByType(6, 88200, std::pow(10.0, double(2.34f)), double(-11.9f), 1, 1, 0)), "P2");
    // Raw1 (t 2, r 0): PRESENCE 100 -> column 2.526, between columns 2 and 3 of row 10:
    // block 1: -12.1 + (-10.1 + 12.1) 0.526 = -11.048.
    e.SetKnobValue(kDriveAmpType, kRaw1);
    e.SetKnobValue(kDrivePresence, 100);
    const double v = 1.526 + 1 - 2;
    const double b0 = double(2.29f) + (double(2.246f) - double(2.29f)) * v;
    const double b1 = double(-12.1f) + (double(-10.1f) - double(-12.1f)) * v;
    EXPECT_NEAR(b1, -11.048, 1e-6);
    ExpectSection(e.EqualiserSectionTarget(0),
                  Fo(DesignFilterStageByType(6, 88200, std::pow(10.0, b0), b1, 1, 1, 0)), "P1 between");
}

TEST(DriveEngine, ControlsAreLimitedWhereTheyEnter) {
    QpnTubelineDrive e;
    e.SetSampleRate(44100);
    const struct {
        int32_t index, value, want;
    } cases[] = {{kDriveAmpType, 6, 5},       {kDriveAmpType, -1, 0},     {kDriveTreble, 101, 100},
                 {kDriveGain, -5, 0},         {kDriveOutput, 500, 127},  {kDriveCabinetType, 11, 10},
                 {kDriveCabinetVariant, 2, 1}, {kDriveInputLevel, 200, 88}};
    for (const auto& c : cases) {
        e.SetKnobValue(c.index, c.value);
        EXPECT_EQ(e.Control(c.index), c.want) << c.index;
    }
    e.SetKnobValue(13, 5);  // ignored
    e.SetKnobValue(-1, 5);  // ignored
    RunBlock(e, Tone(256, 1000, 44100, 0.5));
}


// A knob redesigns only the parts it feeds: each knob moved after the amp type leaves every
// target as a full redesign by the amp type would, bit for bit, for each type.
TEST(DriveEngine, EachKnobRedesignsWhatItFeeds) {
    const int32_t knobs[] = {kDriveGain, kDriveTreble, kDriveMiddle, kDriveBass, kDrivePresence};
    const int32_t values[] = {7, 93, 21, 64, 38};
    const auto same = [](const FirstOrderSection& a, const FirstOrderSection& b) {
        return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
    };
    for (int32_t type = kRaw1; type <= kModern2; ++type) {
        for (std::size_t moved = 0; moved < std::size(knobs); ++moved) {
            QpnTubelineDrive full, knob;
            full.SetSampleRate(44100);
            knob.SetSampleRate(44100);
            // full: the knob first, then the type redesigns everything; knob: the other way round.
            full.SetKnobValue(knobs[moved], values[moved]);
            full.SetKnobValue(kDriveAmpType, type);
            knob.SetKnobValue(kDriveAmpType, type);
            knob.SetKnobValue(knobs[moved], values[moved]);
            const std::string at = std::to_string(type) + " knob " + std::to_string(knobs[moved]);
            EXPECT_TRUE(same(knob.GainSectionTarget(0), full.GainSectionTarget(0))) << at;
            EXPECT_TRUE(same(knob.GainSectionTarget(1), full.GainSectionTarget(1))) << at;
            EXPECT_TRUE(same(knob.EqualiserSectionTarget(0), full.EqualiserSectionTarget(0))) << at;
            EXPECT_TRUE(same(knob.EqualiserSectionTarget(1), full.EqualiserSectionTarget(1))) << at;
            EXPECT_TRUE(same(knob.PresenceSectionTarget(), full.PresenceSectionTarget())) << at;
            for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(knob.ToneTarget(k), full.ToneTarget(k)) << at << " c" << k;
            EXPECT_EQ(knob.OutputHighpass(), full.OutputHighpass()) << at;
            EXPECT_EQ(knob.BalancedStage().k2, full.BalancedStage().k2) << at;
        }
    }
}
