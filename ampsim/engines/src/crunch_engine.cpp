/*
 * Runs a guitar amplifier model one sample at a time: an input shaper, a gain network, a second
 * shaper, a tone stack and a balanced stage with feedback and a sag follower. SetSampleRate
 * designs the shapers and filters for the new rate, while ComputeStage redesigns what one control
 * feeds. Knob results go either to the target side of mSm, whose current side ProcessFront reads,
 * or straight into the stage records. Signal memory lives in mS, which the control-driven design
 * methods leave alone.
 */
#include "ampsim/engines/crunch_engine.h"

#include <algorithm>
#include <cmath>

#include "ampsim/dsp/saturate.h"
#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "ampsim/engines/stage_tables.h"

namespace ampsim {

const ToneStackNetwork kCrunchToneStack = {250000.0f, 25000.0f, 1e6f, 1, 1, 0, 2.5e-10f, 1.54e-8f,
                                           2e-8f,     56000.0f, 0.0f, 1, 32.0f};

namespace {

constexpr ControlRanges<kCrunchControlCount> kCrunchRanges = [] {
    ControlRanges<kCrunchControlCount> r{};
    r[kCrunchType] = {.min = kCrunchNormal, .max = kCrunchBright, .def = kCrunchNormal};
    r[kCrunchGain] = r[kCrunchTreble] = r[kCrunchMiddle] = r[kCrunchBass] = kKnobRange;
    r[kCrunchPresence] = {.min = 0, .max = 100, .def = 0};
    r[kCrunchOutput] = kOutputRange;
    r[kCrunchCabinetType] = {.min = 0, .max = 10, .def = 4};
    r[kCrunchCabinetTapGain] = kCabinetTapGainRange;
    r[kCrunchCabinetVariant] = kCabinetVariantRange;
    r[kCrunchInputLevel] = kInputLevelRange;
    r[kCrunchOutputLevel] = kOutputLevelRange;
    return r;
}();
// A control added without its own line above would keep the blank entry from r{}; this check turns
// that into a build error.
static_assert(EveryRangeSet(kCrunchRanges));

constexpr ShaperStageAParams kCrunchInputStage = {0.6, -0.052, 0.776466, -2.17};
constexpr ShaperStageBParams kSecondStage = {41.4, -0.204, 10, 20};
constexpr double kCrunchBalancedRecord[8] = {173.3, 1.028, 0.086, -0.00577, 0.58, 0.22, 3.4, 0.92};
constexpr EnvelopeGainParams kLevelStage = {20.023, -30, 120, 1, 0.015625, 0};

constexpr double kSagHz = 5.013500213623047;
constexpr double kCrunchPreHighpassHz = 3.4047601222991943;
constexpr double kPostHighpassHz = 5.002999782562256;
// These are 0.01 and 0.1 rounded to single precision and widened again, so typing the round
// decimals instead would shift the results slightly.
constexpr double kOne100th = 0.009999999776482582;
constexpr double kOneTenth = 0.10000000149011612;
constexpr double kCapacitance = 1.999999987845058e-8;
constexpr double kC1 = 1.000000013351432e-10;

}  // namespace

ControlRange QpnTubelineCrunch::Range(int32_t index) {
    return RangeAt(kCrunchRanges, index);
}

// Only the addresses of the curves are kept, so the curve objects must outlive the engine.
QpnTubelineCrunch::QpnTubelineCrunch()
    : mCurveK1(&StageCurveK1()), mCurveA(&StageCurveA()), mCurveK2(&StageCurveK2()) {
    SetDefaultControls();
    SetSampleRate(mFs);  // blocks before the host sets a rate run at the default one
}

// Resets signal memory only. Coefficients and smoothing targets stay, so no redesign is needed
// afterwards.
void QpnTubelineCrunch::ClearState() {
    mS = State{};
    mLastBeforeOutput = mLastAfterOutput = 0;
}

// Treats x as a position on a 1e6 track split into parts d and e, and solves the network around it
// for two cascaded sections plus a pole pair for the second shaper.
CrunchGainNetwork QpnTubelineCrunch::DesignGainNetwork(double fs, int32_t type, double x) {
    const bool off = x < 1e-6;
    // The upper limit leaves e at about 1000 or more, so the divisor H cannot reach zero; the
    // lower limit leaves d at 1 or more.
    const double c = off ? 1e-6 : std::min(x, 0.999);
    const double d = c * 1e6;
    const double e = (1 - c) * 1e6;
    const double F = (d + 270000) * 21700 + d * 270000;
    const double Gq = ((d + 270000) * e + F) * 3.525600186549127e-5;
    const double H = e * 6.780000431075096e-21 * 520000 * F;
    double l = (((d + 21700) * 520000 + F) * (e * kC1) + Gq) / H;
    const double m = e + 21700;
    const double o = (m + 270000 + 520000) * d + m * 790000;
    const double R = l * l - 4 * o / H;
    double t = d * 520000;
    double u = 1;
    CrunchGainNetwork out;
    if (type == kCrunchBright) {
        const double v = t * e * kC1 / H;
        // l and o / H are the sum and product of two corner rates, so r is the smaller root of
        // that quadratic and l - r the larger.
        const double r = (l - std::sqrt(R)) / 2;
        l = l - r;
        const double w = off ? 0.0 : v / l;
        const double A = t / H / v / r;
        // The gain w is shared so that C * u equals w in each case while u stays at 0.01 or above.
        // With A = 2, w = 0.3 gives C = 0.5 and u = 0.6, and w = 0.004 gives C = 0.4 and u = 0.01.
        const double B = A > 1 ? A * w : w;
        const double C = B < kOne100th ? w / kOne100th : (A > 1 ? 1 / A : 1.0);
        u = std::max(B, kOne100th);
        const Section s = DesignFirstOrderShelf(fs, r, A, C);
        out.first = {s.b0, s.b1, s.A1};
    } else {
        l = o / Gq;
        t = off ? 0.0 : t / o;
        // The gain moves into the second section's gain u; the first keeps at most 0.1.
        if (t < kOneTenth) {
            // The product t * u is preserved: 0.05 becomes 0.1 * 0.5, and 0.0005 becomes 0.05 *
            // 0.01. With the knob off, t stays 0 and only u is raised to 0.01.
            u = t / kOneTenth;
            if (u < kOne100th) {
                t = t / kOne100th;
                u = kOne100th;
            } else {
                t = kOneTenth;
            }
        }
        out.first = {t, 0, 0};
    }
    const Section s2 = DesignMatchedOnePole(fs, l, u);
    out.second = {s2.b0, s2.b1, s2.A1};
    const double twoPi = 2 * kPiF;
    // Both corners are 1 / (2 pi R C) in Hz, where R is d in parallel with a fixed resistance, in
    // series with m.
    out.feedback = DesignOnePolePair(fs, 1 / ((d * 790000 / (d + 790000) + m) * twoPi * kCapacitance),
                                     1 / ((d * 273969.46875 / (d + 273969.46875) + m) * twoPi * kCapacitance));
    return out;
}

void QpnTubelineCrunch::SetSampleRate(double fs) {
    // When this returns false nothing below runs, and the coefficients already designed stay in
    // use.
    if (!StartSampleRate(fs, false)) return;
    SetLevels();
    DesignShaperStageA(fs, kCrunchInputStage, StageTableK1(), mInputStage);
    mSag = onePoleCoefficient(fs, kSagHz);
    mPreHighpass = DesignHighpassCoefficient(fs, kCrunchPreHighpassHz);
    mPostHighpass = DesignInputHighpass(fs, kPostHighpassHz, 0.5);
    DesignShaperStageB(fs, kSecondStage, {StageTableA(), 0}, mSecond);
    DesignBalancedShaperStage(fs, kCrunchBalancedRecord, mBalanced);
    SetTableRecord(StageTableK2(), kStageTableCount, kStageTableCentre, mBalanced.table);
    DesignEnvelopeGainStage(fs, kLevelStage, mLevel);
    FinishSampleRate();
}

// Folds the presence shelf into the loop around the balanced stage: b0 weights the input, and the
// rest becomes the feedback weight, the tracking rate of mS.fb and the stage's k0.
void QpnTubelineCrunch::ComputePresence() {
    // The floor keeps a, and so the divisors b and c, above zero at knob 0. The shelf's last
    // argument c / b runs from about 0.41 at knob 0 to 1 at 100, while its product with the third
    // stays 89000 / 217000.
    const double p = std::max(1e-6, mControls[kCrunchPresence] / 100.0);
    const double a = p * 5000;
    double b = (1 - p) * 5000;
    const double c = a * 9.000000034120603e-8 * (b + 84000);
    b = b * 2.3039999632601393e-6 * a + c;
    const Section s = DesignFirstOrderShelf(mFs, 217000 / b, 89000 / c / (217000 / b), c / b);
    const double g = (s.b1 + s.b0) / s.b0;
    const double L = -(s.A1 * s.b0 + s.b1) / (s.b1 + s.b0);
    // ProcessFront multiplies by 0.0625, which undoes the 16 here, so the clamp acts only once L
    // passes about 16.2 in size.
    const double wfb = L * 16 / 259.5;
    const double k0 = 2 * onePoleCoefficient(mFs, (L + 1) * 3.4);
    mSm.target[kSmInWeight] = std::clamp(s.b0, -1.0, 1.0);
    mSm.target[kSmFbWeight] = std::clamp(wfb, -1.0, 1.0);
    mFeedbackTracking = std::clamp(g, -1.0, 1.0);
    mBalanced.k0 = std::clamp(k0, -1.0, 1.0);
}

void QpnTubelineCrunch::ComputeStage(int32_t index) {
    switch (index) {
        case kCrunchType:
        case kCrunchGain: {
            const CrunchGainNetwork n = DesignGainNetwork(mFs, mControls[kCrunchType],
                                                          polynomialCurve(mControls[kCrunchGain] / 100.0, 0));
            mSecond.k1 = n.feedback.k0;
            mSecond.k2 = n.feedback.k1;
            SetSectionTarget(kSmGain1, n.first);
            SetSectionTarget(kSmGain2, n.second);
            break;
        }
        // The three tone knobs load one shared network, so moving one redesigns the whole stack.
        case kCrunchTreble:
        case kCrunchMiddle:
        case kCrunchBass:
            SetToneStackTargets(mFs, kCrunchToneStack, mControls[kCrunchBass], mControls[kCrunchMiddle],
                                mControls[kCrunchTreble], 1.0 / 64);
            break;
        case kCrunchPresence: ComputePresence(); break;
        case kCrunchOutput: {
            const double o = mControls[kCrunchOutput] / 127.0;
            // Half the gain is stored and ProcessFront doubles it: 127 gives 0.5 and then unity,
            // 64 gives 0.127 and then about 0.254.
            mSm.target[kSmOutput] = 0.5 * o * o;
            break;
        }
        case kCrunchCabinetType:
        case kCrunchCabinetVariant: DesignCabinet(); break;
        case kCrunchCabinetTapGain: UpdateCabinetTapGain(); break;
        default: break;  // input and output level wait for the next SetSampleRate
    }
}

QpnTubelineCrunch::Carry QpnTubelineCrunch::ProcessFront(double x) {
    // One noise value is drawn per sample, added to the filter states after their use, and
    // returned with the output in the Carry.
    const double n = mNoise.Next();
    x = sat((x + n) * mInputGain * 16);
    const double c = ProcessShaperStageA(x, mInputStage, *mCurveK1, mS.in, false);
    mS.in += n;
    // Reading the register before writing it delays the signal by one sample; reg2 below does the
    // same, so the chain gains two samples.
    const double d = mS.reg1;
    mS.reg1 = c + n;
    double e = ProcessFirstOrderSection(d, SectionCurrent(kSmGain1), mS.g1);
    mS.g1 += n;
    e = ProcessFirstOrderSection(e, SectionCurrent(kSmGain2), mS.g2);
    mS.g2 += n;
    const double g = ProcessShaperStageB(e, mSecond, *mCurveA, mS.second);
    mS.second += n;
    const double h = mS.reg2;
    mS.reg2 = g + n;
    const double l = ProcessToneStack(h, n, mSm.current);
    const double m = ProcessClampedHighpass(l, mPreHighpass, mS.preHp);
    mS.preHp += n;
    // mS.fb and mS.sag still hold the previous sample's values here, which lets the loop run
    // without solving for its own output. Both must be updated after the balanced stage.
    const double t = sat(mS.fb * mSm.current[kSmFbWeight] * 0.0625 + m * mSm.current[kSmInWeight]);
    const double v = ProcessBalancedShaperStage(t, mS.sag, mBalanced, *mCurveK2, mS.bal0, mS.bal1, mS.sum);
    mS.bal0 += n;
    mS.bal1 += n;
    mS.sag = sat((mS.sum - mS.sag) * mSag + mS.sag + n);
    mS.fb = sat((v - mS.fb) * mFeedbackTracking + mS.fb + n);
    double w = ProcessClampedFeedbackStage(v, mPostHighpass.k0, mPostHighpass.k1, mS.post);
    mS.post += n;
    w = ProcessEnvelopeGainStage(w, mLevel, mS.level);
    mS.level.m += n, mS.level.G += n, mS.level.r1 += n;
    mLastBeforeOutput = w;
    w = sat(w * mSm.current[kSmOutput] * 2);
    mLastAfterOutput = w;
    return {w, n};
}

}  // namespace ampsim
