#include "ampsim/engines/crunch_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ampsim/dsp/saturate.h"
#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "ampsim/engines/stage_tables.h"

namespace ampsim {

const ToneStackNetwork kCrunchToneStack = {250000.0f, 25000.0f, 1e6f, 1, 1, 0, 2.5e-10f, 1.54e-8f,
                                           2e-8f,     56000.0f, 0.0f, 1, 32.0f};

namespace {

constexpr ControlRange kRanges[kCrunchControlCount] = {
    {0, 1, 0},    {0, 100, 50}, {0, 100, 50}, {0, 100, 50}, {0, 100, 50}, {0, 100, 0},
    {0, 127, 64}, {0, 10, 4},
    {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), 2},
    {0, 1, 0},    {40, 88, 64}, {-16320, 16447, 64},
};

constexpr ShaperStageAParams kInputStage = {0.6, -0.052, 0.776466, -2.17};
constexpr ShaperStageBParams kSecondStage = {41.4, -0.204, 10, 20};
constexpr double kBalancedRecord[8] = {173.3, 1.028, 0.086, -0.00577, 0.58, 0.22, 3.4, 0.92};
constexpr EnvelopeGainParams kLevelStage = {20.023, -30, 120, 1, 0.015625, 0};

constexpr double kSagHz = 5.013500213623047;
constexpr double kPreHighpassHz = 3.4047601222991943;
constexpr double kPostHighpassHz = 5.002999782562256;
constexpr double kOne100th = 0.009999999776482582;
constexpr double kOneTenth = 0.10000000149011612;
constexpr double kCapacitance = 1.999999987845058e-8;
constexpr double kC1 = 1.000000013351432e-10;

}  // namespace

ControlRange QpnTubelineCrunch::Range(int32_t index) {
    return index >= 0 && index < kCrunchControlCount ? kRanges[index] : ControlRange{0, 0, 0};
}

QpnTubelineCrunch::QpnTubelineCrunch()
    : mCurveK1(&StageCurveK1()), mCurveA(&StageCurveA()), mCurveK2(&StageCurveK2()) {
    mMaxCabinetDelay = MaximumCabinetDelay();
    for (int32_t i = 0; i < kCrunchControlCount; ++i) mControls[std::size_t(i)] = kRanges[i].def;
    SetSampleRate(mFs);  // blocks before the host sets a rate run at the default one
}

QpnTubelineCrunch::~QpnTubelineCrunch() {
    FreeDspBuffer(&mCabinetLine);
}

CrunchGainNetwork QpnTubelineCrunch::DesignGainNetwork(double fs, int32_t type, double x) {
    const bool off = x < 1e-6;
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
        const double r = (l - std::sqrt(R)) / 2;
        l = l - r;
        const double w = off ? 0.0 : v / l;
        const double A = t / H / v / r;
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
    out.feedback = DesignOnePolePair(fs, 1 / ((d * 790000 / (d + 790000) + m) * twoPi * kCapacitance),
                                     1 / ((d * 273969.46875 / (d + 273969.46875) + m) * twoPi * kCapacitance));
    return out;
}

void QpnTubelineCrunch::SetSampleRate(double fs) {
    if (!IsUsableSampleRate(fs)) return;
    mFs = fs;
    mS = State{};
    mLastBeforeOutput = mLastAfterOutput = 0;
    ClearDspBuffer(&mCabinetLine);
    AllocateDspBuffer(static_cast<int32_t>(fs * mMaxCabinetDelay + 0.5), &mCabinetLine);

    mCabinet.writeOffset = 0;
    const int16_t g = static_cast<int16_t>(dbIndexToGainAmp(mControls[kCrunchInputLevel], 4) >> 2);
    mInputGain = g / 32768.0;
    mOutputLevel = HalfDbStepGain(static_cast<int16_t>(2 * mControls[kCrunchOutputLevel] - 128)) * 0.5;
    DesignShaperStageA(fs, kInputStage, StageTableK1(), mInputStage);
    mSag = onePoleCoefficient(fs, kSagHz);
    mPreHighpass = DesignHighpassCoefficient(fs, kPreHighpassHz);
    mPostHighpass = DesignInputHighpass(fs, kPostHighpassHz, 0.5);
    mCabinet.P = DesignAllpassCoefficient(fs, 100);
    DesignShaperStageB(fs, kSecondStage, {StageTableA(), 0}, mSecond);
    DesignBalancedShaperStage(fs, kBalancedRecord, mBalanced);
    SetTableRecord(StageTableK2(), kStageTableCount, kStageTableCentre, mBalanced.table);
    DesignEnvelopeGainStage(fs, kLevelStage, mLevel);

    for (int32_t i = 0; i <= kCrunchCabinetVariant; ++i) ComputeStage(i);
    InitSmoothers(fs, kSmootherFrequency, kSmootherStep, mSm);
    SetDetectorRate(fs);
}

void QpnTubelineCrunch::SetKnobValue(int32_t index, int32_t value) {
    if (index < 0 || index >= kCrunchControlCount) return;
    const ControlRange r = kRanges[index];
    mControls[std::size_t(index)] = static_cast<int16_t>(std::clamp<int32_t>(value, r.min, r.max));
    ComputeStage(index);
}

void QpnTubelineCrunch::ComputeCabinet() {
    DesignCabinetStage(mFs, SelectCabinetEntry(mControls[kCrunchCabinetType], mControls[kCrunchCabinetVariant]),
                       mControls[kCrunchCabinetTapGain], mCabinet);
}

void QpnTubelineCrunch::ComputePresence() {
    const double p = std::max(1e-6, mControls[kCrunchPresence] / 100.0);
    const double a = p * 5000;
    double b = (1 - p) * 5000;
    const double c = a * 9.000000034120603e-8 * (b + 84000);
    b = b * 2.3039999632601393e-6 * a + c;
    const Section s = DesignFirstOrderShelf(mFs, 217000 / b, 89000 / c / (217000 / b), c / b);
    const double g = (s.b1 + s.b0) / s.b0;
    const double L = -(s.A1 * s.b0 + s.b1) / (s.b1 + s.b0);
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
            const FirstOrderSection a = SplitFirstOrderCoefficients(n.first);
            const FirstOrderSection b = SplitFirstOrderCoefficients(n.second);
            mSm.target[kSmGain1] = a.c0, mSm.target[kSmGain1 + 1] = a.c1, mSm.target[kSmGain1 + 2] = a.c2;
            mSm.target[kSmGain2] = b.c0, mSm.target[kSmGain2 + 1] = b.c1, mSm.target[kSmGain2 + 2] = b.c2;
            break;
        }
        case kCrunchTreble:
        case kCrunchMiddle:
        case kCrunchBass: {
            ToneStackDesign d = DesignToneStack(mFs, kCrunchToneStack,
                                                {mControls[kCrunchBass] / 100.0, mControls[kCrunchMiddle] / 100.0,
                                                 mControls[kCrunchTreble] / 100.0});
            d.l[0] *= 1.0 / 64;
            d.l[1] *= 1.0 / 64;
            const ToneStackCoefficients c = MapToneStackCoefficients(d);
            for (int32_t k = 0; k < 8; ++k) mSm.target[std::size_t(kSmTone0 + k)] = c.c[k];
            mTone.c[8] = c.c[8];
            mSm.target[kSmTone0 + 8] = c.c[9];
            break;
        }
        case kCrunchPresence: ComputePresence(); break;
        case kCrunchOutput: {
            const double o = mControls[kCrunchOutput] / 127.0;
            mSm.target[kSmOutput] = 0.5 * o * o;
            break;
        }
        case kCrunchCabinetType:
        case kCrunchCabinetVariant: ComputeCabinet(); break;
        case kCrunchCabinetTapGain:
            SetCabinetTapGain(SelectCabinetEntry(mControls[kCrunchCabinetType], mControls[kCrunchCabinetVariant]),
                              mControls[kCrunchCabinetTapGain], mCabinet);
            break;
        default: break;  // input and output level wait for the next SetSampleRate
    }
}

void QpnTubelineCrunch::AdvanceSmoothers() {
    if (mSmoothingActive && StepSmoothers(mSm)) mSmoothingActive = false;
}

QpnTubelineCrunch::Carry QpnTubelineCrunch::ProcessFront(double x) {
    const double n = mNoise.Next();
    x = sat((x + n) * mInputGain * 16);
    const double c = ProcessShaperStageA(x, mInputStage, *mCurveK1, mS.in, false);
    mS.in += n;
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
    for (int32_t k = 0; k < 8; ++k) mTone.c[k] = mSm.current[std::size_t(kSmTone0 + k)];
    mTone.c[9] = mSm.current[kSmTone0 + 8];
    const double l = ProcessSplitBandStage(h, mTone, mS.tone);
    mS.tone.s1 += n, mS.tone.s2 += n, mS.tone.s3 += n, mS.tone.s4 += n;
    const double m = ProcessClampedHighpass(l, mPreHighpass, mS.preHp);
    mS.preHp += n;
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

double QpnTubelineCrunch::ProcessBack(const Carry& c) {
    const double B = ProcessTwoTapDelayStage(c.x, mCabinet, mS.cab, mCabinetLine);
    AddCabinetNoise(mS.cab, c.n);
    StepDelay(mCabinetLine);
    return sat(B * mOutputLevel * 16);
}

}  // namespace ampsim
