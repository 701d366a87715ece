// The reverb's time means what its text says: T30 of the rendered impulse response in the
// 1 kHz octave, from Schroeder's backward integration, against CalcReverbTime.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "xhreverb/dither.h"
#include "xhreverb/render.h"
#include "xhreverb/reverb_texts.h"

namespace {

using namespace xhreverb;

// Band pass of one octave around fc (two equal second-order sections, 0 dB at fc).
std::vector<double> OctaveBand(const std::vector<double>& x, double fc, double rate) {
    const double w0 = 2.0 * M_PI * fc / rate;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * 1.0 * w0 / std::sin(w0));
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y = x;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double in = v;
            const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = in, y2 = y1, y1 = out;
            v = out;
        }
    }
    return y;
}

// T30 in seconds: slope of the Schroeder curve fitted between -5 and -35 dB, times 60 dB.
double SchroederT30(const std::vector<double>& h, double rate) {
    std::vector<double> energy(h.size() + 1, 0.0);
    for (size_t i = h.size(); i-- > 0;) energy[i] = energy[i + 1] + h[i] * h[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        const double db = 10.0 * std::log10(energy[i] / energy[0]);
        if (db > -5.0) continue;
        if (db < -35.0) break;
        const double t = static_cast<double>(i) / rate;
        sx += t, sy += db, sxx += t * t, sxy += t * db, ++n;
    }
    if (n < 2) return 0.0;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// Left output of the impulse response, long enough for the fit to see -35 dB.
double MeasureT30(int16_t type, uint16_t size, uint16_t timeIndex, uint32_t rate) {
    ReverbSettings s;
    s.type = type;
    s.rate = rate;
    s.values = FactoryProgram(type).values;
    s.values[kParamReverbTime] = timeIndex;
    s.values[kParamRoomSize] = size;
    s.values[kParamHighRatio] = 10;  // both ratios 1.0
    s.values[kParamLowRatio] = 10;
    s.values[kParamMix] = 127;       // wet only
    const double expected = CalcReverbTime(type, static_cast<int16_t>(size), static_cast<int16_t>(timeIndex));
    const auto frames = static_cast<uint32_t>((expected * 0.8 + 0.5) * rate);
    const std::vector<double> out = RenderImpulse(s, frames);
    std::vector<double> left(frames);
    for (uint32_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return SchroederT30(OctaveBand(left, 1000.0, rate), rate);
}

struct DecayCase {
    int16_t type;
    uint16_t size;
};

class ReverbDecay : public ::testing::TestWithParam<DecayCase> {};

TEST_P(ReverbDecay, T30FollowsTheReverbTime) {
    const DecayCase c = GetParam();
    // 0.5 s, 1.0 s, 2.0 s, 4.0 s, 8.0 s, 20 s.
    for (uint16_t index : {2, 7, 17, 37, 54, 67}) {
        const double expected = CalcReverbTime(c.type, static_cast<int16_t>(c.size), static_cast<int16_t>(index));
        const double t30 = MeasureT30(c.type, c.size, index, 44100);
        EXPECT_NEAR(t30, expected, 0.15 * expected) << "type " << c.type << " size " << c.size << " index " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReverbDecay,
                         ::testing::Values(DecayCase{0, 0}, DecayCase{0, 16}, DecayCase{0, 31}, DecayCase{1, 0},
                                           DecayCase{1, 19}, DecayCase{1, 31}, DecayCase{2, 0}, DecayCase{2, 15},
                                           DecayCase{2, 31}));

}  // namespace

namespace {

using namespace xhreverb;

// Mix 1 is dry only: the wet share C181 = (curve[1] = 0 >> 2) / 32768 = 0 and
// outL = xL * C180 * 4 * C2 with xL = in * C0, C0 = C2 = 32767/32768 and
// C180 = (curve[127] = 32767 >> 2 = 8191) / 32768.
TEST(ReverbRender, DryOnlyPassesTheScaledInput) {
    ReverbSettings s;
    s.type = kReverbPlate;
    s.values = FactoryProgram(kReverbPlate).values;
    s.values[kParamMix] = 1;
    std::vector<double> in(2 * 300);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.05 * static_cast<double>(i));
    const std::vector<double> out = RenderReverb(s, in, 0);
    const double c = 32767.0 / 32768.0;
    const double gain = c * (8191.0 / 32768.0) * 4.0 * c;
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i] * gain, 1e-12) << i;
}

// Input as the plug-in takes it: a sample that is not finite is silence, one beyond 16 in
// size is held at 16 of its sign (dry only, as above, the output is the input times the gain).
TEST(ReverbRender, InputBeyondRangeIsTakenAsThePlugInTakesIt) {
    ReverbSettings s;
    s.type = kReverbPlate;
    s.values = FactoryProgram(kReverbPlate).values;
    s.values[kParamMix] = 1;
    const std::vector<double> in = {0.5, NAN, INFINITY, -INFINITY, 1e30, -1e30, 20.0, 0.25};
    const std::vector<double> taken = {0.5, 0.0, 0.0, 0.0, 16.0, -16.0, 16.0, 0.25};
    const std::vector<double> out = RenderReverb(s, in, 0);
    const double c = 32767.0 / 32768.0;
    const double gain = c * (8191.0 / 32768.0) * 4.0 * c;
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], taken[i] * gain, 1e-12) << i;
}

// Rendered a piece at a time (pieces of three blocks, the last one short), a signal with
// samples out of range gives the whole render's output (both from the dither's first draw).
TEST(ReverbRender, PiecesGiveTheWholeRender) {
    ReverbSettings s;
    s.type = kReverbRoom;
    s.values = FactoryProgram(kReverbRoom).values;
    std::vector<double> in(2 * 2000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01 * static_cast<double>(i));
    in[2 * 700] = NAN;
    in[2 * 1600 + 1] = 1e30;
    ResetDitherCounters();
    const std::vector<double> whole = RenderReverb(s, in, 0, 64);
    ResetDitherCounters();
    ReverbRenderer renderer(s, 64);
    std::vector<double> pieces(in.size());
    for (size_t at = 0; at < 2000; at += 3 * 64)
        renderer.Process(in.data() + 2 * at, pieces.data() + 2 * at, std::min<size_t>(3 * 64, 2000 - at));
    EXPECT_EQ(pieces, whole);
}

// The longest, largest, most boosted settings still decay and stay finite.
TEST(ReverbRender, CornerSettingsDecay) {
    for (uint32_t rate : {44100u, 192000u}) {
        for (int16_t type = 0; type < 3; ++type) {
            ReverbSettings s;
            s.type = type;
            s.rate = rate;
            s.values = {69, 127, 63, 31, 10, 0, 60, 10, 14, 1, 127};
            const std::vector<double> out = RenderImpulse(s, 6 * rate);
            auto energy = [&](uint32_t from, uint32_t to) {
                double e = 0;
                for (uint32_t i = from; i < to; ++i) e += out[2 * i] * out[2 * i] + out[2 * i + 1] * out[2 * i + 1];
                return e;
            };
            const double first = energy(rate, 2 * rate), last = energy(5 * rate, 6 * rate);
            ASSERT_TRUE(std::isfinite(first) && std::isfinite(last)) << type << " " << rate;
            EXPECT_GT(first, 0.0);
            EXPECT_LT(last, first) << type << " " << rate;
        }
    }
}

}  // namespace
