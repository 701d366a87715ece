// The four amps over the whole range of host rates: at the first program's settings and with
// each knob at either end, silence stays silent from its first sample on and a -12 dBFS 440 Hz
// tone comes out within 6 dB of its 44.1 kHz level; at the other rates a core accepts, silence
// stays silent too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "amp_model.h"
#include "tubeline_core.h"

using namespace ampsim;

namespace raterange {

constexpr double kPi = 3.141592653589793;
constexpr double kRates[] = {8000, 11025, 16000, 22050, 44100, 96000, 192000, 384000};
// The lowest and highest rates a core accepts, and two between them and the table.
constexpr double kOtherAcceptedRates[] = {1, 1000, 4000, 12'288'000};
constexpr double kSilenceFloor = 0.001;  // -60 dBFS
constexpr double kToneLevel = 0.25118864315095796;  // -12 dBFS
constexpr double kToneHz = 440;
constexpr double kMaxLevelChange = 6;  // dB
// Short runs: the stages settle in the first 0.1 s, the level is read over the rest (the
// vibrato's slowest sweep included). Silence runs for at least 16000 samples: the denormal
// guard noise takes about a second at 8 kHz to grow through an unstable stage from 1e-297 to
// full scale.
constexpr double kToneSeconds = 0.5;
constexpr double kSilenceSeconds = 0.15;
constexpr int32_t kSilenceSamples = 16000;
constexpr double kMeasureFromSeconds = 0.1;
constexpr int32_t kBlock = 512;

double Silence(int32_t) { return 0.0; }

auto Tone(double fs) {
    return [fs](int32_t i) { return kToneLevel * std::sin(2 * kPi * kToneHz * i / fs); };
}

// One setting of the plug-in's parameters: the first program with at most one knob moved.
struct Setting {
    int32_t knob = -1;  // -1: the program as it is
    bool top = false;
};

std::string Describe(AmpModel model, const Setting& s, double fs) {
    std::string text = "model " + std::to_string(model) + " at " + std::to_string(int(fs)) + " Hz";
    if (s.knob >= 0) text += ", knob " + std::to_string(s.knob) + (s.top ? " at its top" : " at its bottom");
    return text;
}

template <typename Engine>
struct RateRun {
    // The peak of the output from fromSeconds on for input(i) at rate fs.
    template <typename Input>
    static double Peak(AmpModel model, const Setting& s, double fs, int32_t total, Input input, double fromSeconds) {
        const AmpParameterModel& m = GetAmpParameterModel(model);
        Engine e;
        for (int32_t i = 0; i < m.parameterCount; ++i) {
            if (i == m.bypassIndex) continue;
            float v = m.programs[0].values[i];
            if (i == s.knob) v = s.top ? m.parameters[i].maximum : m.parameters[i].minimum;
            e.SetKnobValue(i, int32_t(v));
        }
        e.SetSampleRate(fs);  // the smoothers start at their targets
        const int32_t from = int32_t(fs * fromSeconds);
        std::vector<float> l(kBlock), r(kBlock), lo(kBlock), ro(kBlock);
        double peak = 0;
        for (int32_t at = 0; at < total; at += kBlock) {
            const int32_t n = std::min(kBlock, total - at);
            for (int32_t i = 0; i < n; ++i) l[std::size_t(i)] = r[std::size_t(i)] = float(input(at + i));
            const float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {lo.data(), ro.data()};
            e.ProcessBlock(ins, outs, n, 1);
            for (int32_t i = 0; i < n; ++i) {
                const double y = std::max(std::fabs(lo[std::size_t(i)]), std::fabs(ro[std::size_t(i)]));
                if (!std::isfinite(y)) return INFINITY;
                if (at + i >= from) peak = std::max(peak, y);
            }
        }
        return peak;
    }

    static void ExpectStableAtEveryRate(AmpModel model) {
        const AmpParameterModel& m = GetAmpParameterModel(model);
        std::vector<Setting> settings{{}};
        for (int32_t i = 0; i < m.parameterCount; ++i)
            if (i != m.bypassIndex) settings.push_back({i, false}), settings.push_back({i, true});
        for (const Setting& s : settings) {
            const double reference = Peak(model, s, 44100, int32_t(44100 * kToneSeconds), Tone(44100), kMeasureFromSeconds);
            for (double fs : kRates) {
                // Silence is silent from its first sample on.
                const double quiet =
                    Peak(model, s, fs, std::max(kSilenceSamples, int32_t(fs * kSilenceSeconds)), Silence, 0.0);
                EXPECT_LT(quiet, kSilenceFloor) << Describe(model, s, fs);
                const double tone = Peak(model, s, fs, int32_t(fs * kToneSeconds), Tone(fs), kMeasureFromSeconds);
                // Levels below the silence floor count as the floor.
                const double change =
                    20 * std::log10(std::max(tone, kSilenceFloor) / std::max(reference, kSilenceFloor));
                EXPECT_LE(std::fabs(change), kMaxLevelChange)
                    << Describe(model, s, fs) << ": " << tone << " against " << reference;
            }
            // The other rates the plug-in accepts, far outside the table: silence stays silent.
            for (double fs : kOtherAcceptedRates)
                EXPECT_LT(Peak(model, s, fs, kSilenceSamples, Silence, 0.0), kSilenceFloor) << Describe(model, s, fs);
        }
    }
};

}  // namespace raterange

using raterange::RateRun;

TEST(AmpRateRange, CleanStaysStableAtEveryRate) { RateRun<QpnTubelineClean>::ExpectStableAtEveryRate(kAmpClean); }
TEST(AmpRateRange, DriveStaysStableAtEveryRate) { RateRun<QpnTubelineDrive>::ExpectStableAtEveryRate(kAmpDrive); }
TEST(AmpRateRange, LeadStaysStableAtEveryRate) { RateRun<QpnTubelineLead>::ExpectStableAtEveryRate(kAmpLead); }
TEST(AmpRateRange, CrunchStaysStableAtEveryRate) { RateRun<QpnTubelineCrunch>::ExpectStableAtEveryRate(kAmpCrunch); }
