// The per-sample chains of DRIVE, LEAD and CRUNCH against a plain step-by-step transcription
// of their signal flow, run on the engine's own coefficients (whose design the other tests
// pin), its own state and a copy of its noise source. Any change of order, constant or
// factor inside a chain shows up as a different output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "amp_test_support.h"
#include "ampsim/engines/crunch_engine.h"
#include "ampsim/engines/drive_engine.h"
#include "ampsim/engines/lead_engine.h"

namespace ampsim {

namespace {

void AddNoise(CabinetState& c, double n) {
    c.m += n, c.o += n, c.y1 += n, c.y2 += n, c.z1 += n, c.z2 += n, c.w1 += n, c.w2 += n, c.B += n, c.Lp += n;
}

void AddNoise(ToneStackState& t, double n) {
    t.s1 += n, t.s2 += n, t.s3 += n, t.s4 += n;
}

}  // namespace

struct EngineInternals {
    // Tone-stack coefficients as the chain uses them: c8 direct, the rest smoothed.
    template <typename Engine, typename Sm>
    static ToneStackCoefficients Tone(const Engine& e, Sm first) {
        ToneStackCoefficients t = e.mTone;
        for (int k = 0; k < 8; ++k) t.c[k] = e.mSm.current[std::size_t(first + k)];
        t.c[9] = e.mSm.current[std::size_t(first + 8)];
        return t;
    }

    // What every chain holds: the engine, a copy of its state and noise source, and its own
    // cabinet line.
    template <typename Engine>
    struct Chain {
        const Engine& e;
        typename Engine::State s;
        NoiseSource noise;
        DspBuffer line;

        explicit Chain(const Engine& engine) : e(engine), s(engine.mS), noise(engine.mNoise) {
            AllocateDspBuffer(engine.mCabinetLine.size, &line);
        }
        double Sm(int k) const { return e.mSm.current[std::size_t(k)]; }
    };

    // The main section of input p: once, or at q 2 twice (interpolated first input, FIR pair).
    template <typename Chain>
    static double MainAtQ(Chain& c, double p) {
        if (c.e.mQ != 2) return c.Main(p);
        const double m1 = c.Main((p + c.s.prevP) / 2);
        const double m2 = c.Main(p);
        const double y = ProcessFirPair32(m2, m1, c.e.mFir, c.s.fir);
        c.s.prevP = p;
        return y;
    }

    // The cabinet output of x and the final output level.
    template <typename Engine, typename State>
    static double Cabinet(const Engine& e, State& s, DspBuffer& line, double x, double n) {
        const double b = ProcessTwoTapDelayStage(x, e.mCabinet, s.cab, line);
        AddNoise(s.cab, n);
        StepDelay(line);
        return sat(b * e.mOutputLevel * 16);
    }

    // DRIVE: preamp at fs, main section once or twice (interpolated first input, FIR pair),
    // output section.
    struct Drive : Chain<QpnTubelineDrive> {
        using Chain::Chain;
        FirstOrderSection Sec(int k) const { return e.SectionCurrent(k); }

        double Main(double x) {
            const double n = noise.Next();
            const double b = ProcessShaperStageA(x, e.mStages[1], s.st2, false);
            s.st2 += n;
            const double lim = sat(2 * std::min(b * -0.6225000023841858, 0.013949999585747719));
            double f = ProcessClampedOnePole(lim, e.mMainLowpass1, s.lp1);
            s.lp1 += n;
            f = ProcessClampedHighpass(f, e.mMainHighpass, s.hp);
            s.hp += n;
            double g = s.mainReg;
            s.mainReg = f;
            g = ProcessClampedOnePole(g, e.mMainLowpass2, s.lp2);
            s.lp2 += n;
            const double h = ProcessShaperStageA(g, e.mStages[2], s.st3, false);
            s.st3 += n;
            const double l = ProcessSplitBandStage(h, Tone(e, QpnTubelineDrive::kSmTone0), s.tone);
            AddNoise(s.tone, n);
            double o = ProcessFirstOrderSection(l, Sec(QpnTubelineDrive::kSmEq1), s.eq1);
            s.eq1 += n;
            o = ProcessFirstOrderSection(o, Sec(QpnTubelineDrive::kSmEq2), s.eq2);
            s.eq2 += n;
            o = sat(o * Sm(QpnTubelineDrive::kSmMaster) * 2);
            double t = ProcessFirstOrderSection(o, Sec(QpnTubelineDrive::kSmPresence), s.pres);
            s.pres += n;
            t = ProcessClampedHighpass(t, e.mOutHighpass, s.outHp);
            s.outHp += n;
            const double u = s.outReg;
            s.outReg = t;
            const double y = ProcessBalancedShaperStageB(u, e.mBalanced, s.bal0, s.bal1);
            s.bal0 += n;
            s.bal1 += n;
            return y;
        }

        double Sample(double x) {
            const double n = noise.Next();
            x = sat((x + n) * e.mInputGain * 16);
            const double d = ProcessShaperStageA(x, e.mStages[0], s.st1, false);
            s.st1 += n;
            double c = ProcessScaledHighpass(d, e.mPreHighpass, 0.5, s.preHp);
            s.preHp += n;
            c = ProcessFirstOrderSection(c, Sec(QpnTubelineDrive::kSmGain1), s.g1);
            s.g1 += n;
            c = ProcessFirstOrderSection(c, Sec(QpnTubelineDrive::kSmGain2), s.g2);
            s.g2 += n;
            const double r = s.preReg;
            s.preReg = c;
            const double p = ProcessClampedOnePole(r, e.mPreLowpass, s.preLp);
            s.preLp += n;
            const double y = MainAtQ(*this, p);
            return Cabinet(e, s, line, sat(y * Sm(QpnTubelineDrive::kSmOutput) * 0.25), n);
        }
    };

    // LEAD: input low-pass, stage and TYPE mix, 1 Hz tracking and gain network at fs; C1,
    // shelf, C2, tone stack, MASTER and the balanced stage in its presence loop at fs q.
    struct Lead : Chain<QpnTubelineLead> {
        using Chain::Chain;

        double Main(double x) {
            using L = QpnTubelineLead;
            const double n = noise.Next();
            const double b = ProcessShaperStageC(x, e.mC1, s.c1);
            s.c1 += n;
            const double d = ProcessClampedLowShelf(b, e.mLowShelf.k0, e.mLowShelf.k1, s.shelf);
            s.shelf += n;
            const double f0 = s.mainReg;
            s.mainReg = d;
            const double f = ProcessShaperStageC(f0, e.mC2, s.c2);
            s.c2 += n;
            const double g = ProcessSplitBandStage(f, Tone(e, L::kSmTone0), s.tone);
            AddNoise(s.tone, n);
            const double l = sat(g * Sm(L::kSmMaster) * 2);
            double m = ProcessClampedHighpass(l, e.mOutHighpass, s.hp);
            s.hp += n;
            m = ProcessClampedOnePole(m, e.mOutLowpass, s.lp);
            s.lp += n;
            double o = s.outReg;
            s.outReg = m;
            o = sat(s.fb * Sm(L::kSmFbWeight) * 0.0625 + o * Sm(L::kSmInWeight));
            const double t = ProcessBalancedShaperStageB(o, e.mBalanced, s.bal0, s.bal1);
            s.bal0 += n;
            s.bal1 += n;
            s.fb = sat((t - s.fb) * e.mFeedbackTracking + s.fb + n);
            return t;
        }

        double Sample(double x) {
            using L = QpnTubelineLead;
            const double n = noise.Next();
            x = sat((x + n) * e.mInputGain * 16);
            const double c = ProcessClampedLowpass(x, e.mInputLowpass.k0, e.mInputLowpass.k1, s.inLp);
            s.inLp += n;
            const double d = ProcessShaperStageA(c, e.mInputStage, s.inStage, true);
            s.inStage += n;
            x = sat(x * Sm(L::kSmDirectWeight) + d * Sm(L::kSmStageWeight));
            const double tr = sat((x - s.track) * e.mTrackingCoefficient + s.track + n);
            s.track = tr;
            double g = ProcessFirstOrderSection(x, e.SectionCurrent(L::kSmGain1), s.g1);
            s.g1 += n;
            g = ProcessFirstOrderSection(g, e.SectionCurrent(L::kSmGain2), s.g2);
            s.g2 += n;
            const double p = s.preReg;
            s.preReg = sat(g + tr * Sm(L::kSmTrackingWeight)) + n;
            const double y = MainAtQ(*this, p);
            return Cabinet(e, s, line, sat(y * Sm(L::kSmOutput) * 0.25), n);
        }
    };

    // CRUNCH: one chain at fs with the sag and feedback loop around the balanced stage and the
    // level-following stage before OUTPUT (factor 2) and the cabinet.
    struct Crunch : Chain<QpnTubelineCrunch> {
        using Chain::Chain;

        double Sample(double x) {
            using C = QpnTubelineCrunch;
            const double n = noise.Next();
            x = sat((x + n) * e.mInputGain * 16);
            const double c = ProcessShaperStageA(x, e.mInputStage, s.in, false);
            s.in += n;
            const double d = s.reg1;
            s.reg1 = c + n;
            double g = ProcessFirstOrderSection(d, e.SectionCurrent(C::kSmGain1), s.g1);
            s.g1 += n;
            g = ProcessFirstOrderSection(g, e.SectionCurrent(C::kSmGain2), s.g2);
            s.g2 += n;
            g = ProcessShaperStageB(g, e.mSecond, s.second);
            s.second += n;
            const double h = s.reg2;
            s.reg2 = g + n;
            const double l = ProcessSplitBandStage(h, Tone(e, C::kSmTone0), s.tone);
            AddNoise(s.tone, n);
            const double m = ProcessClampedHighpass(l, e.mPreHighpass, s.preHp);
            s.preHp += n;
            const double t = sat(s.fb * Sm(C::kSmFbWeight) * 0.0625 + m * Sm(C::kSmInWeight));
            const double v = ProcessBalancedShaperStage(t, s.sag, e.mBalanced, s.bal0, s.bal1, s.sum);
            s.bal0 += n;
            s.bal1 += n;
            s.sag = sat((s.sum - s.sag) * e.mSag + s.sag + n);
            s.fb = sat((v - s.fb) * e.mFeedbackTracking + s.fb + n);
            double w = ProcessClampedFeedbackStage(v, e.mPostHighpass.k0, e.mPostHighpass.k1, s.post);
            s.post += n;
            w = ProcessEnvelopeGainStage(w, e.mLevel, s.level);
            s.level.m += n, s.level.G += n, s.level.r1 += n;
            return Cabinet(e, s, line, sat(w * Sm(C::kSmOutput) * 2), n);
        }
    };

    // Every member of a State is a double, so equal states have equal bytes.
    template <typename Engine>
    static bool SameState(const Engine& a, const Engine& b) {
        return std::memcmp(&a.mS, &b.mS, sizeof a.mS) == 0;
    }
};

}  // namespace ampsim

using namespace ampsim;

namespace {

// Runs engine and reference side by side on a loud, then a soft tone; they agree sample by
// sample and the output is not trivially zero.
template <typename Reference, typename Engine>
void ExpectSameChain(Engine& e, double fs, const char* what) {
    Reference ref(e);
    double peak = 0;
    for (int i = 0; i < 3000; ++i) {
        const double amp = i < 1500 ? 0.6 : 0.05;
        const double x = amp * std::sin(2 * amptest::kPi * 997 * i / fs) + 0.02;
        const double want = ref.Sample(x);
        const double got = e.ProcessSample(x);
        ASSERT_NEAR(got, want, 1e-12 + 1e-9 * std::fabs(want)) << what << " at " << fs << " sample " << i;
        peak = std::max(peak, std::fabs(got));
    }
    EXPECT_GT(peak, 1e-3) << what << " at " << fs;
}

// From silence the states hold nothing but the noise the chain adds to them (around
// 1e-297), so a state that misses its noise, or gets it twice, changes the output: engine and
// reference agree to the last bit, and the output is not exactly zero.
template <typename Reference, typename Engine>
void ExpectSameSilence(Engine& e, const char* what) {
    Reference ref(e);
    bool moved = false;
    for (int i = 0; i < 2000; ++i) {
        const double want = ref.Sample(0.0);
        const double got = e.ProcessSample(0.0);
        ASSERT_EQ(got, want) << what << " sample " << i;
        moved |= want != 0;
    }
    EXPECT_TRUE(moved) << what;
}

// The block path (RunChunk) against the sample loop from silence, where the states hold
// only the noise each one adds: the middle sections of DRIVE and LEAD pass none of it on,
// so the states themselves are compared after every chunk, besides the chunk's values,
// also while the smoothers move. A noise drawn in another order or handed to another
// stage changes them.
template <typename Engine>
void ExpectBlockCarriesTheSameNoise(double fs, const char* what) {
    constexpr int32_t kChunk = Engine::kChunk;
    Engine block, sample;
    block.SetSampleRate(fs);
    sample.SetSampleRate(fs);
    const double x[kChunk] = {};
    double y[kChunk], e[kChunk];
    bool moved = false;
    for (int c = 0; c < 20; ++c) {
        const int32_t n = c * 23 % kChunk + 1;
        for (Engine* p : {&block, &sample}) {
            if (c % 2 == 1) p->SetKnobValue(1 + c / 2 % 7, c * 31 % 101), p->SetSmoothingActive(true);
        }
        block.RunChunk(x, y, e, n);
        for (int32_t i = 0; i < n; ++i) {
            sample.AdvanceSmoothers();
            const double want = sample.ProcessSample(0.0), mix = sample.BypassMix();
            ASSERT_EQ(std::memcmp(&y[i], &want, sizeof want), 0) << what << " at " << fs << " chunk " << c << " " << i;
            ASSERT_EQ(std::memcmp(&e[i], &mix, sizeof mix), 0) << what << " at " << fs << " chunk " << c << " " << i;
            moved |= want != 0;
        }
        ASSERT_TRUE(EngineInternals::SameState(block, sample)) << what << " at " << fs << " chunk " << c;
    }
    EXPECT_TRUE(moved) << what << " at " << fs;
}

}  // namespace

TEST(SampleChains, BlockPathCarriesTheSameNoiseFromSilence) {
    for (double fs : {44100.0, 96000.0}) {
        ExpectBlockCarriesTheSameNoise<QpnTubelineDrive>(fs, "DRIVE");
        ExpectBlockCarriesTheSameNoise<QpnTubelineLead>(fs, "LEAD");
        ExpectBlockCarriesTheSameNoise<QpnTubelineCrunch>(fs, "CRUNCH");
    }
}

TEST(SampleChains, SilenceCarriesEveryStatesNoise) {
    for (double fs : {44100.0, 96000.0}) {
        QpnTubelineDrive drive;
        drive.SetSampleRate(fs);
        ExpectSameSilence<EngineInternals::Drive>(drive, "DRIVE");
        QpnTubelineLead lead;
        lead.SetSampleRate(fs);
        ExpectSameSilence<EngineInternals::Lead>(lead, "LEAD");
        QpnTubelineCrunch crunch;
        crunch.SetSampleRate(fs);
        ExpectSameSilence<EngineInternals::Crunch>(crunch, "CRUNCH");
    }
}

TEST(SampleChains, DriveFollowsItsSignalFlow) {
    const struct {
        int32_t type, presence, treble;
    } setups[] = {{kRaw1, 0, 50}, {kVintage2, 70, 100}, {kModern1, 30, 20}, {kModern2, 100, 0}};
    for (double fs : {44100.0, 96000.0}) {
        for (const auto& c : setups) {
            QpnTubelineDrive e;
            e.SetKnobValue(kDriveAmpType, c.type);
            e.SetKnobValue(kDriveGain, 80);
            e.SetKnobValue(kDrivePresence, c.presence);
            e.SetKnobValue(kDriveTreble, c.treble);
            e.SetKnobValue(kDriveMaster, 90);
            e.SetKnobValue(kDriveOutput, 127);
            e.SetSampleRate(fs);
            ExpectSameChain<EngineInternals::Drive>(e, fs, "DRIVE");
        }
    }
}

TEST(SampleChains, LeadFollowsItsSignalFlow) {
    for (double fs : {48000.0, 88200.0}) {
        for (int32_t type : {kLeadHigh, kLeadLow}) {
            QpnTubelineLead e;
            e.SetKnobValue(kLeadType, type);
            e.SetKnobValue(kLeadGain, 90);
            e.SetKnobValue(kLeadPresence, 60);
            e.SetKnobValue(kLeadMaster, 80);
            e.SetKnobValue(kLeadOutput, 127);
            e.SetSampleRate(fs);
            ExpectSameChain<EngineInternals::Lead>(e, fs, "LEAD");
        }
    }
}

TEST(SampleChains, CrunchFollowsItsSignalFlow) {
    for (double fs : {44100.0, 192000.0}) {
        for (int32_t type : {kCrunchNormal, kCrunchBright}) {
            QpnTubelineCrunch e;
            e.SetKnobValue(kCrunchType, type);
            e.SetKnobValue(kCrunchGain, 85);
            e.SetKnobValue(kCrunchPresence, 40);
            e.SetKnobValue(kCrunchOutput, 127);
            e.SetSampleRate(fs);
            ExpectSameChain<EngineInternals::Crunch>(e, fs, "CRUNCH");
        }
    }
}
