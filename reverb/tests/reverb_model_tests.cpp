// The editor's parameter model: setters and their clamps, the decay envelopes and their time
// mapping, the curves and the handle positions with their inverse searches. Expected values
// are worked out from the envelope data and the formulas, not taken from the code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "xhreverb/reverb_model.h"

namespace {

using xhreverb::CSReverbModel;

// Hall at its reference setting: Room Size 30, Reverb Time 2.9 s, Decay 51, flat shelves,
// initial delay 0.1 ms, filters wide open.
struct HallReference {
    HallReference() {
        m.SetType(0);
        m.SetRoomSize(30);
        m.SetReverbTime(26);
        m.SetDecay(51);
        m.SetHighRatio(10);
        m.SetLowRatio(10);
        m.SetLowFreq(20);
        m.SetHpf(0);
        m.SetLpf(60);
        m.SetInitialDelay(0);
    }
    CSReverbModel m;
};

constexpr double kRampMs = 8199.0 / 44100.0 * 1000.0;  // 185.918 ms of build-up

TEST(ReverbModel, FreshModelIsHallWithEveryIndexZero) {
    const CSReverbModel m;
    EXPECT_EQ(m.GetType(), 0);
    EXPECT_EQ(&m.GetDecayModel(), &m.GetDecayModelOf(0));
    const int16_t indices[] = {m.GetReverbTime(), m.GetInitialDelay(), m.GetDiffusion(), m.GetRoomSize(),
                               m.GetDecay(),      m.GetHpf(),          m.GetLpf(),       m.GetHighRatio(),
                               m.GetLowRatio(),   m.GetLowFreq(),      m.GetMix()};
    for (int16_t i : indices) EXPECT_EQ(i, 0);
    EXPECT_EQ(m.GetTimeSpan(), 800.0f);
    EXPECT_EQ(m.GetPointCount(), 1024);
    EXPECT_EQ(m.GetSampleRate(), 44100.0);
}

// The shelves of a fresh model are flat: one shelf set alone gives finite band gains and
// scales. High Ratio r is a 20 log10(r / 10) dB high shelf at 4 kHz: 0 dB at 100 Hz, and at
// 10 kHz part of the way down to its full cut.
TEST(ReverbModel, FreshModelShelvesStartFlat) {
    for (int ratio : {1, 5, 10}) {
        CSReverbModel m;
        m.SetHighRatio(ratio);
        const auto& d = m.GetDecayModel();
        for (int32_t b = 0; b < 3; ++b) {
            EXPECT_GT(d.GetBandGain(b), 0.0f) << ratio << " " << b;
            EXPECT_TRUE(std::isfinite(d.GetBandScale(b))) << ratio << " " << b;
            EXPECT_TRUE(std::isfinite(d.GetBandOffset(b))) << ratio << " " << b;
        }
        EXPECT_NEAR(d.GetBandGain(0), 1.0, 1e-3) << ratio;
        EXPECT_LE(d.GetBandGain(2), 1.0f) << ratio;
        EXPECT_GE(d.GetBandGain(2), ratio / 10.0f) << ratio;
    }
    CSReverbModel low;
    low.SetLowRatio(5);  // with the Low Freq index still 0
    for (int32_t b = 0; b < 3; ++b) EXPECT_TRUE(std::isfinite(low.GetDecayModel().GetBandScale(b))) << b;
    const CSReverbModel fresh;
    EXPECT_EQ(fresh.ShelfDb(1000), 0.0);
}

TEST(ReverbModel, SettersCutTo16BitsAndClamp) {
    CSReverbModel m;
    struct Case {
        const char* name;
        void (CSReverbModel::*set)(int32_t);
        int16_t (CSReverbModel::*get)() const;
        int32_t in;
        int16_t out;
    };
    const Case cases[] = {
        {"type 5 is Plate", &CSReverbModel::SetType, &CSReverbModel::GetType, 5, 2},
        {"type -1 is Hall", &CSReverbModel::SetType, &CSReverbModel::GetType, -1, 0},
        {"type 65537 cuts to 1", &CSReverbModel::SetType, &CSReverbModel::GetType, 65537, 1},
        {"reverb time 70", &CSReverbModel::SetReverbTime, &CSReverbModel::GetReverbTime, 70, 69},
        {"reverb time 65536 + 26", &CSReverbModel::SetReverbTime, &CSReverbModel::GetReverbTime, 65562, 26},
        {"initial delay 128", &CSReverbModel::SetInitialDelay, &CSReverbModel::GetInitialDelay, 128, 127},
        {"initial delay -1", &CSReverbModel::SetInitialDelay, &CSReverbModel::GetInitialDelay, -1, 0},
        {"diffusion 11", &CSReverbModel::SetDiffusion, &CSReverbModel::GetDiffusion, 11, 10},
        {"room size 32", &CSReverbModel::SetRoomSize, &CSReverbModel::GetRoomSize, 32, 31},
        {"decay 64", &CSReverbModel::SetDecay, &CSReverbModel::GetDecay, 64, 63},
        {"hpf 53", &CSReverbModel::SetHpf, &CSReverbModel::GetHpf, 53, 52},
        {"lpf 0", &CSReverbModel::SetLpf, &CSReverbModel::GetLpf, 0, 34},
        {"lpf 61", &CSReverbModel::SetLpf, &CSReverbModel::GetLpf, 61, 60},
        {"high ratio 0", &CSReverbModel::SetHighRatio, &CSReverbModel::GetHighRatio, 0, 1},
        {"high ratio 11", &CSReverbModel::SetHighRatio, &CSReverbModel::GetHighRatio, 11, 10},
        {"low ratio 15", &CSReverbModel::SetLowRatio, &CSReverbModel::GetLowRatio, 15, 14},
        {"low freq 0", &CSReverbModel::SetLowFreq, &CSReverbModel::GetLowFreq, 0, 1},
        {"low freq 60", &CSReverbModel::SetLowFreq, &CSReverbModel::GetLowFreq, 60, 59},
        {"mix 0", &CSReverbModel::SetMix, &CSReverbModel::GetMix, 0, 1},
        {"mix 128", &CSReverbModel::SetMix, &CSReverbModel::GetMix, 128, 127},
        {"mix 65536 + 64", &CSReverbModel::SetMix, &CSReverbModel::GetMix, 65600, 64},
    };
    for (const Case& c : cases) {
        (m.*c.set)(c.in);
        EXPECT_EQ((m.*c.get)(), c.out) << c.name;
    }
}

TEST(ReverbModel, SetTypeSelectsItsDecayModelAndReappliesTheTimeParameters) {
    CSReverbModel m;
    m.SetType(5);
    EXPECT_EQ(&m.GetDecayModel(), &m.GetDecayModelOf(2));
    // Re-applied with their clamps; HPF, LPF, Diffusion and Mix are left alone.
    EXPECT_EQ(m.GetHighRatio(), 1);
    EXPECT_EQ(m.GetLowRatio(), 1);
    EXPECT_EQ(m.GetLowFreq(), 1);
    EXPECT_EQ(m.GetLpf(), 0);
    EXPECT_EQ(m.GetMix(), 0);
    EXPECT_FLOAT_EQ(m.GetInitialDelayMs(), 0.1f);
    EXPECT_FLOAT_EQ(m.GetDecayModel().GetInitialDelay(), 0.1f);
    m.SetType(-1);
    EXPECT_EQ(&m.GetDecayModel(), &m.GetDecayModelOf(0));
    EXPECT_FLOAT_EQ(m.GetDecayModel().GetInitialDelay(), 0.1f);
}

TEST(ReverbModel, EnvelopeTablesFollowTheMeasuredData) {
    const CSReverbModel m;
    const auto& hall = m.GetDecayModelOf(0);
    // trunc((19 x 4000 + 8199) / 44.1) = 1909; Room trunc(22808 / 44.1); Plate trunc(93219 / 44.1).
    EXPECT_EQ(hall.GetPointCount(), 1909);
    EXPECT_EQ(m.GetDecayModelOf(1).GetPointCount(), 517);
    EXPECT_EQ(m.GetDecayModelOf(2).GetPointCount(), 2113);
    EXPECT_NEAR(hall.GetRampLength(), kRampMs, 1e-4);
    // Entry 1: sample 44 on the ramp, 20 log10(44 x 2.593975); entry 2: sample 88.
    EXPECT_NEAR(hall.GetEntry(1), 41.148369, 1e-4);
    EXPECT_NEAR(hall.GetEntry(2), 47.168969, 1e-4);
    EXPECT_NEAR(hall.GetEntry(0), 2 * 41.148369 - 47.168969, 1e-4);
    // Entry 200: sample 8820, 621 samples into the first segment.
    EXPECT_NEAR(hall.GetEntry(200), 20 * std::log10(21268 * std::exp(621 * -8.585911e-5)), 1e-4);
    // Tail slope: the last rate per ms.
    EXPECT_NEAR(hall.GetTailSlope(), -2.620852e-5 * 44.1, 1e-9);
    // Reference time 2.9 s; early ratio = ramp / reference time.
    EXPECT_FLOAT_EQ(hall.GetReferenceReverbTime(), 2900.0f);
    EXPECT_NEAR(hall.GetEarlyRatio(), kRampMs / 2900.0, 1e-7);
}

TEST(ReverbModel, UpdateMapsTheReferenceSettingOntoTheTable) {
    HallReference r;
    const auto& d = r.m.GetDecayModel();
    // At the reference the build-up lasts the ramp and the tail is not stretched.
    EXPECT_NEAR(d.GetEarlyLength(), kRampMs, 1e-3);
    EXPECT_NEAR(d.GetEarlyScale(), 1.0, 1e-5);
    for (int b = 0; b < 3; ++b) {
        EXPECT_NEAR(d.GetBandScale(b), 1.0, 1e-4) << b;
        EXPECT_NEAR(d.GetBandOffset(b), 0.0, 0.02) << b;
    }
    // Decay 63: g = 16^(12/63) = 1.695728, m = g x early ratio = 0.108713, u = 315.267 ms,
    // l = (1 - early ratio) / (1 - m) = 1.050043.
    r.m.SetDecay(63);
    EXPECT_NEAR(d.GetEarlyLength(), 315.26698, 1e-2);
    EXPECT_NEAR(d.GetEarlyScale(), 0.5897172, 1e-5);
    EXPECT_NEAR(d.GetBandScale(1), 1.0500433, 1e-4);
    EXPECT_NEAR(d.GetBandOffset(1), -145.12562, 0.05);
    // A long early part is held at 0.4 of the reverb time: 16^(12/63) x ... never above 0.4.
    r.m.SetReverbTime(0);  // 0.3 s at the reference size
    r.m.SetDecay(63);
    EXPECT_LE(d.GetEarlyLength(), 0.4f * 300.0f + 1e-3f);
}

TEST(ReverbModel, RoomEarlyPartIsHeldAtFourTenthsOfTheReverbTime) {
    CSReverbModel m;
    m.SetType(1);
    m.SetRoomSize(19);
    m.SetReverbTime(2);  // 0.5 s
    m.SetHighRatio(10);
    m.SetLowRatio(10);
    // Decay 63: 16^(37/63) x (63.673 / 500) = 0.6489, held at 0.4: u = 200 ms,
    // l = (1 - 0.127347) / 0.6 = 1.454422, offset 63.673 - 200 l.
    m.SetDecay(63);
    const auto& d = m.GetDecayModel();
    EXPECT_NEAR(d.GetEarlyLength(), 200.0, 1e-3);
    EXPECT_NEAR(d.GetEarlyScale(), 0.3183673, 1e-6);
    EXPECT_NEAR(d.GetBandScale(1), 1.4544218, 1e-5);
    EXPECT_NEAR(d.GetBandOffset(1), -227.21088, 2e-3);
}

TEST(ReverbModel, ShelfGainsStretchEachBandsTail) {
    HallReference r;
    // Low Ratio 5 (-6.02 dB) at 200 Hz: the first-order low shelf at 100 Hz, 1 kHz and 10 kHz
    // gives -5.314851, -0.472844 and -0.003544 dB; the band scale is 1 / gain at the
    // reference time.
    r.m.SetLowRatio(5);
    const auto& d = r.m.GetDecayModel();
    EXPECT_NEAR(d.GetBandGain(0), 0.5423223, 1e-6);
    EXPECT_NEAR(d.GetBandScale(0), 1.8439221, 1e-5);
    EXPECT_NEAR(d.GetBandScale(1), 1.0559471, 1e-5);
    EXPECT_NEAR(d.GetBandScale(2), 1.0004081, 1e-5);
}

TEST(ReverbModel, EnvelopeValueInterpolatesAndExtendsTheTail) {
    HallReference r;
    const auto& d = r.m.GetDecayModel();
    // Past the build-up the reference maps time 1:1 onto the table.
    EXPECT_NEAR(d.EnvelopeValue(1, 200.0f), d.GetEntry(200), 0.02);
    // Table time 100.5 (inside the build-up, early scale 1): halfway between entries 100 and
    // 101, that is ramp samples 4410 and 4454.
    EXPECT_NEAR(d.EnvelopeValue(1, 100.5f), 81.211204, 1e-3);
    // Table time 3000, beyond N = 1909: entry 1908 plus the tail slope in dB per ms.
    EXPECT_NEAR(d.EnvelopeValue(1, 3000.0f), 34.635374, 0.02);
    // From N - 1 up to N the value is the last entry.
    EXPECT_NEAR(d.EnvelopeValue(1, 1908.5f), d.GetEntry(1908), 0.02);
}

TEST(ReverbModel, EnvelopePointBeforeTheDelayIsTheFloorPlusTheFilters) {
    HallReference r;
    r.m.SetInitialDelay(127);  // 200 ms
    std::vector<float> curve(size_t(r.m.GetPointCount()));
    // The one-pole high-pass at 20 Hz and low-pass at 20 kHz at each band's frequency.
    const double filterDb[3] = {-0.0493939, -0.0123521, -0.4649905};
    for (int band = 0; band < 3; ++band) {
        r.m.GetEnvelopeCurve(band, curve.data());
        EXPECT_NEAR(curve[0], -96.0 + filterDb[band], 1e-3) << band;
        EXPECT_NEAR(curve[255], -96.0 + filterDb[band], 1e-3) << band;  // 255 x 0.78125 < 200 ms
    }
    // A band outside 0..2 is clamped.
    std::vector<float> clamped(curve.size());
    r.m.GetEnvelopeCurve(7, clamped.data());
    EXPECT_EQ(clamped, curve);
}

TEST(ReverbModel, EnvelopeGridPutsAPointOnTheTailStart) {
    HallReference r;
    r.m.SetTimeSpan(500.0f);
    r.m.SetPointCount(280);
    std::vector<float> curve(280);
    r.m.GetEnvelopeCurve(1, curve.data());
    // Step 500 / 280; t0 = 0.1 + 185.918 ms lies on point trunc(t0 / step) = 104, where the
    // table time is exactly the ramp: interpolated between entries 185 and 186.
    const auto& d = r.m.GetDecayModel();
    const double s = kRampMs;
    const double expected = d.GetEntry(185) + (d.GetEntry(186) - d.GetEntry(185)) * (s - 185.0) - 96.0 - 0.0123521;
    EXPECT_NEAR(curve[104], expected, 0.01);
}

TEST(ReverbModel, FilterAndDecayTimeCurves) {
    HallReference r;
    std::vector<float> v(90);
    r.m.GetFilterCurve(v.data(), 90);
    EXPECT_NEAR(v[0], -0.974049, 1e-3);  // 20 Hz: at the high-pass corner
    // A narrow band: high-pass 8 kHz, low-pass 1 kHz; at 20 Hz -45.1458 - 0.0017 dB.
    r.m.SetHpf(52);
    r.m.SetLpf(34);
    r.m.GetFilterCurve(v.data(), 90);
    EXPECT_NEAR(v[0], -45.147519, 1e-3);
    EXPECT_NEAR(CSReverbModel::GridFrequency(45, 90), 632.455532, 1e-6);
    EXPECT_DOUBLE_EQ(CSReverbModel::GridFrequency(0, 90), 20.0);

    // Flat shelves: every decay time is RT + initial delay.
    r.m.GetDecayTimeCurve(v.data(), 90);
    for (float t : v) EXPECT_NEAR(t, 2900.1, 0.01);
    // High Ratio 5 shortens the top: halved at the highest frequencies.
    r.m.SetHighRatio(5);
    r.m.GetDecayTimeCurve(v.data(), 90);
    EXPECT_NEAR(v[0], 2900.1, 1.0);
    EXPECT_LT(v[89], 0.6 * 2900.0);
    EXPECT_GT(v[89], 0.5 * 2900.0);
}

TEST(ReverbModel, DecayHandleTimeFallsOnTheCurveGrid) {
    HallReference r;
    r.m.SetTimeSpan(500.0f);
    r.m.SetPointCount(280);
    const double step = 500.0 / 280.0;
    // t0 = 186.018 ms: grid point 104.
    EXPECT_NEAR(r.m.GetDecayHandleTime(), 104 * step, 1e-3);
    // At 50 s per 280 points the tail start (385.9 ms, point 2) is closer to the delay (200 ms,
    // point 1) than three points: point 1 + 3.
    r.m.SetTimeSpan(50000.0f);
    r.m.SetInitialDelay(127);
    EXPECT_NEAR(r.m.GetDecayHandleTime(), 4 * 50000.0 / 280.0, 1e-2);
}

TEST(ReverbModel, HandlePositionsAndTheirInverses) {
    HallReference r;
    const auto& d = r.m.GetDecayModel();
    EXPECT_NEAR(d.ReverbTimePosition(), 2900.1, 1e-3);
    EXPECT_NEAR(d.RoomSizePosition(), 2900.1, 1e-3);
    EXPECT_NEAR(d.HighRatioPosition(), 2900.1, 1e-2);
    r.m.SetLowRatio(5);
    EXPECT_NEAR(d.LowRatioPosition(), 1450.1, 1e-2);
    // Room Size 25: 2.9 x 0.965^5 = 2.42680 s, rounded to the millisecond.
    r.m.SetRoomSize(25);
    EXPECT_NEAR(d.RoomSizePosition(), 2427.1, 1e-2);
    r.m.SetRoomSize(30);

    const double id = 0.1;
    struct Case {
        const char* name;
        int16_t (xhreverb::CSReverbDecayModel::*at)(float) const;
        double t;
        int16_t index;
    };
    const Case cases[] = {
        {"2.94 s is nearer 2.9 s", &xhreverb::CSReverbDecayModel::ReverbTimeIndexAt, id + 2940, 26},
        {"2.96 s is nearer 3.0 s", &xhreverb::CSReverbDecayModel::ReverbTimeIndexAt, id + 2960, 27},
        {"40 s is the last", &xhreverb::CSReverbDecayModel::ReverbTimeIndexAt, id + 40000, 69},
        // Below the second entry nothing rounds up: 0.39 s keeps the first (0.3 s).
        {"0.39 s stays at the first", &xhreverb::CSReverbDecayModel::ReverbTimeIndexAt, id + 390, 0},
        {"reverb time before the delay", &xhreverb::CSReverbDecayModel::ReverbTimeIndexAt, 0, 0},
        {"room size 4.5 steps down", &xhreverb::CSReverbDecayModel::RoomSizeAt, id + 2900 * std::pow(0.965, 4.5), 25},
        {"room size 0.5 steps up", &xhreverb::CSReverbDecayModel::RoomSizeAt, id + 2900 * std::pow(1.035, 0.5), 30},
        {"room size past 31", &xhreverb::CSReverbDecayModel::RoomSizeAt, id + 2900 * std::pow(1.035, 1.5), 31},
        {"room size at the delay", &xhreverb::CSReverbDecayModel::RoomSizeAt, id, 0},
        {"room size before the delay", &xhreverb::CSReverbDecayModel::RoomSizeAt, 0, 0},
        // ln(g) / step = 5.2 above the reference Decay 51: trunc(56.2 + 0.5).
        {"decay 5.2 steps up", &xhreverb::CSReverbDecayModel::DecayAt,
         id + 2900 * (kRampMs / 2900) * std::pow(16.0, 5.2 / 63), 56},
        // 5.7 steps: trunc(56.7 + 0.5).
        {"decay 5.7 steps up", &xhreverb::CSReverbDecayModel::DecayAt,
         id + 2900 * (kRampMs / 2900) * std::pow(16.0, 5.7 / 63), 57},
        {"decay at the delay", &xhreverb::CSReverbDecayModel::DecayAt, id, 0},
        {"decay before the delay", &xhreverb::CSReverbDecayModel::DecayAt, 0, 0},
        {"high ratio 0.55", &xhreverb::CSReverbDecayModel::HighRatioAt, id + 2900 * 0.55, 5},
        {"high ratio 2", &xhreverb::CSReverbDecayModel::HighRatioAt, id + 2900 * 2, 10},
        {"low ratio 2", &xhreverb::CSReverbDecayModel::LowRatioAt, id + 2900 * 2, 14},
        {"low ratio before the delay", &xhreverb::CSReverbDecayModel::LowRatioAt, 0, 1},
        {"NaN", &xhreverb::CSReverbDecayModel::DecayAt, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ((d.*c.at)(float(c.t)), c.index) << c.name;

    EXPECT_NEAR(d.RoomSizeAtFloat(float(id + 2900 * std::pow(0.965, 4.5))), 25.5, 1e-3);
    EXPECT_EQ(d.RoomSizeAtFloat(0.0f), 0.0f);
    EXPECT_NEAR(d.HighRatioAtFloat(float(id + 2900 * 0.55)), 5.5, 1e-3);
    EXPECT_EQ(d.LowRatioAtFloat(float(id + 2900 * 3)), 14.0f);
    EXPECT_EQ(d.HighRatioAtFloat(0.0f), 1.0f);
}

}  // namespace
