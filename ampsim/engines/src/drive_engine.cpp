#include "ampsim/engines/drive_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "ampsim/engines/stage_tables.h"

namespace ampsim {

const DriveTypeRow kDriveTypeTable[6] = {
    {0, 2, 1, 0}, {0, 3, 1, 1}, {1, 2, 1, 0}, {1, 3, 1, 1}, {1, 2, 0, 1}, {1, 3, 0, 0},
};

const PotNetwork kDriveGainNetworks[2] = {
    {{48700.0f, 2.2e6f, 8.2e-11f, 250000.0f, 1e-9f, 0.0f}},
    {{48700.0f, 519400.0f, 2.082e-9f, 250000.0f, 1e-9f, 0.0f}},
};

const RcNetwork kDrivePresenceNetworks[4] = {
    {{1e6f, 4700.0f, 580000.0f, 25000.0f, 1e-7f, 26.3f}},
    {{1e6f, 4700.0f, 44000.0f, 25000.0f, 1e-7f, 26.7f}},
    {{1e6f, 4700.0f, 580000.0f, 100000.0f, 1e-7f, 26.3f}},
    {{1e6f, 4700.0f, 44000.0f, 100000.0f, 1e-7f, 26.7f}},
};

const ToneStackNetwork kDriveToneStacks[2] = {
    {250000.0f, 25000.0f, 1e6f, 1, 1, 0, 5e-10f, 2e-8f, 2e-8f, 47000.0f, 0.0f, 1, 32.0f},
    {250000.0f, 25000.0f, 1e6f, 1, 1, 0, 6.8e-10f, 2e-8f, 2e-8f, 47000.0f, 0.0f, 1, 32.0f},
};

namespace {

// The cabinet type stays inside table 1 (2 type + variant - 1 <= 20).
constexpr ControlRange kRanges[kDriveControlCount] = {
    {0, 5, 0},   {0, 100, 50}, {0, 100, 50}, {0, 100, 50}, {0, 100, 50}, {0, 100, 50}, {0, 100, 0},
    {0, 127, 64}, {0, 10, 6},
    {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), 2},
    {0, 1, 0},   {40, 88, 64}, {-16320, 16447, 64},
};

constexpr ShaperStageAParams kStage1 = {1.0, -0.15, 83.9333, -4.6};
constexpr ShaperStageAParams kStage2 = {53.7, -0.234, 83.9752, -6.0};
constexpr ShaperStageAParams kStage3 = {71.2, -0.126, 83.9543, -3.85};
constexpr double kBalancedRecord[5] = {215.1, 0, -0.00465, 0.6, 13.5};

// Single-precision constants of the chain.
constexpr double kPreHighpassHz = 10.995599746704102;
constexpr double kPreLowpassHz = 2652.25244140625;
constexpr double kMainLowpass1Hz = 1801.3499755859375;
constexpr double kMainHighpassHz = 24.002399444580078;
constexpr double kMainLowpass2Hz = 5702.85009765625;
constexpr double kLimiterGain = -0.6225000023841858;
constexpr double kLimit = 0.013949999585747719;
constexpr double kCornerA = 4.300000190734863;
constexpr double kMatchedGain = 0.8320000171661377;

FirstOrderCoefficients FirstOrderOf(const Section& s) {
    return {s.b0, s.b1, s.A1};
}

}  // namespace

ControlRange QpnTubelineDrive::Range(int32_t index) {
    return index >= 0 && index < kDriveControlCount ? kRanges[index] : ControlRange{0, 0, 0};
}

QpnTubelineDrive::QpnTubelineDrive() : mCurveA(&StageCurveA()), mCurveD(&StageCurveD()) {
    mMaxCabinetDelay = MaximumCabinetDelay();
    for (int32_t i = 0; i < kDriveControlCount; ++i) mControls[std::size_t(i)] = kRanges[i].def;
    SetSampleRate(mFs);  // blocks before the host sets a rate run at the default one
}

QpnTubelineDrive::~QpnTubelineDrive() {
    FreeDspBuffer(&mCabinetLine);
}

void QpnTubelineDrive::ClearState() {
    mS = State{};
    ClearDspBuffer(&mCabinetLine);
    mMainRuns = 0;
}

void QpnTubelineDrive::SetSampleRate(double fs) {
    if (!IsUsableSampleRate(fs)) return;
    mFs = fs;
    mQ = fs <= 48000 ? 2 : 1;
    const double fs2 = fs * mQ;
    ClearState();
    AllocateDspBuffer(static_cast<int32_t>(fs * mMaxCabinetDelay + 0.5), &mCabinetLine);

    mCabinet.writeOffset = 0;
    LoadFirCoefficients(1, 5, 2, mFir);
    const int16_t g = static_cast<int16_t>(dbIndexToGainAmp(mControls[kDriveInputLevel], 4) >> 2);
    mInputGain = g / 32768.0;
    mOutputLevel = HalfDbStepGain(static_cast<int16_t>(2 * mControls[kDriveOutputLevel] - 128)) * 0.5;
    DesignShaperStageA(fs, kStage1, StageTableA(), mStages[0]);
    DesignShaperStageA(fs2, kStage2, StageTableA(), mStages[1]);
    DesignShaperStageA(fs2, kStage3, StageTableA(), mStages[2]);
    DesignBalancedShaperStageB(fs2, kBalancedRecord, mBalanced);
    SetTableRecord(StageTableD(), kStageTableCount, kStageTableCentre, mBalanced.table);
    mPreHighpass = DesignHighpassCoefficient(fs, kPreHighpassHz);
    mPreLowpass = onePoleCoefficient(fs, kPreLowpassHz);
    mMainLowpass1 = onePoleCoefficient(fs2, kMainLowpass1Hz);
    mMainHighpass = DesignHighpassCoefficient(fs2, kMainHighpassHz);
    mMainLowpass2 = onePoleCoefficient(fs2, kMainLowpass2Hz);
    mCabinet.P = DesignAllpassCoefficient(fs, 100);

    for (int32_t i = 0; i <= kDriveCabinetVariant; ++i) ComputeStage(i);
    InitSmoothers(fs, kSmootherFrequency, kSmootherStep, mSm);
    SetDetectorRate(fs);
}

void QpnTubelineDrive::SetKnobValue(int32_t index, int32_t value) {
    if (index < 0 || index >= kDriveControlCount) return;
    const ControlRange r = kRanges[index];
    mControls[std::size_t(index)] = static_cast<int16_t>(std::clamp<int32_t>(value, r.min, r.max));
    ComputeStage(index);
}

void QpnTubelineDrive::SetSectionTarget(int32_t first, const FirstOrderCoefficients& c) {
    const FirstOrderSection s = SplitFirstOrderCoefficients(c);
    mSm.target[std::size_t(first)] = s.c0;
    mSm.target[std::size_t(first + 1)] = s.c1;
    mSm.target[std::size_t(first + 2)] = s.c2;
}

void QpnTubelineDrive::ComputeStage(int32_t index) {
    switch (index) {
        case kDriveMaster:
            mSm.target[kSmMaster] = polynomialCurve(mControls[kDriveMaster] / 100.0, 0) * 0.5;
            break;
        case kDriveOutput: {
            const double o = mControls[kDriveOutput] / 127.0;
            mSm.target[kSmOutput] = 0.5 * o * o;
            break;
        }
        case kDriveCabinetType:
        case kDriveCabinetVariant: ComputeCabinet(); break;
        case kDriveCabinetTapGain:
            SetCabinetTapGain(SelectCabinetEntry(mControls[kDriveCabinetType], mControls[kDriveCabinetVariant]),
                              mControls[kDriveCabinetTapGain], mCabinet);
            break;
        case kDriveAmpType:
        case kDriveGain:
        case kDriveTreble:
        case kDriveMiddle:
        case kDriveBass:
        case kDrivePresence: ComputeVoicing(); break;
        default: break;  // input and output level wait for the next SetSampleRate
    }
}

void QpnTubelineDrive::ComputeCabinet() {
    DesignCabinetStage(mFs, SelectCabinetEntry(mControls[kDriveCabinetType], mControls[kDriveCabinetVariant]),
                       mControls[kDriveCabinetTapGain], mCabinet);
}

void QpnTubelineDrive::ComputeVoicing() {
    const double fs2 = mFs * mQ;
    const DriveTypeRow& row = kDriveTypeTable[mControls[kDriveAmpType]];
    const double presence = mControls[kDrivePresence] / 100.0;

    // Gain network at the preamp rate. GAIN 0 passes 1e-6: a position below it would zero the
    // network's gain and silence the amp.
    const double position = std::max(polynomialCurve(mControls[kDriveGain] / 100.0, 0), 1e-6);
    TwoFirstOrderSections net =
        toneStackCoefficients(mFs, kDriveGainNetworks[row.n != 0 ? 1 : 0], position);
    net.second.b0 *= 2;
    net.second.b1 *= 2;
    SetSectionTarget(kSmGain1, net.first);
    SetSectionTarget(kSmGain2, net.second);

    // Equaliser: two shelves read from the tables at (treble, presence coordinate).
    const double u = mControls[kDriveTreble] / 100.0;
    double v = 0;
    if (row.r != 0)
        v = row.t != 3 ? 1.0 : 0.0;
    else
        v = row.t != 3 ? presence * 1.526 + 1 : presence * 4;
    const EqualiserTable& eq = row.t != 3 || row.s != 0 ? EqualiserP1() : EqualiserP2();
    auto at = [&](int32_t block) { return EqualiserValue(eq, block, u, v); };
    const Section e1 = DesignFilterStageByType(6, fs2, std::pow(10.0, at(0)), at(1), 1, 1, 0);
    Section e2 = DesignFilterStageByType(6, fs2, std::pow(10.0, at(2)), at(3), 1,
                                         std::pow(10.0, at(4) / 20) * 0.25, 0);
    e2.b0 *= 4;
    e2.b1 *= 4;
    SetSectionTarget(kSmEq1, FirstOrderOf(e1));
    SetSectionTarget(kSmEq2, FirstOrderOf(e2));

    // Presence section, output high-pass and the balanced stage's recovery.
    double a = kCornerA, b = 13.5;
    FirstOrderCoefficients p;
    if (row.r != 0) {
        const int32_t k = (row.t == 3 ? 2 : 0) + (row.s != 0 ? 1 : 0);
        p = DesignRcNetworkSection(fs2, kDrivePresenceNetworks[k],
                                   polynomialCurve((100 - mControls[kDrivePresence]) / 100.0, 0));
        if (row.s != 0) b = kCornerA;
    } else if (row.s == 0) {
        p = FirstOrderOf(DesignMatchedOnePoleScaled(fs2, 20000, kMatchedGain, 0));
    } else {
        p = FirstOrderOf(DesignFilterStageByType(4, fs2, 43, -10.8, 1, 1, 0));
        a = b = 8.5;
    }
    SetSectionTarget(kSmPresence, p);
    mOutHighpass = DesignHighpassCoefficient(fs2, a);
    mBalanced.k2 = DesignOnePoleDouble(fs2, b);

    // Tone stack.
    ToneStackDesign d = DesignToneStack(
        fs2, kDriveToneStacks[row.t != 3 || row.s != 0 ? 0 : 1],
        {mControls[kDriveBass] / 100.0, mControls[kDriveMiddle] / 100.0, mControls[kDriveTreble] / 100.0});
    d.l[0] *= 1.0 / 64;
    d.l[1] *= 1.0 / 64;
    const ToneStackCoefficients c = MapToneStackCoefficients(d);
    for (int32_t k = 0; k < 8; ++k) mSm.target[std::size_t(kSmTone0 + k)] = c.c[k];
    mTone.c[8] = c.c[8];
    mSm.target[kSmTone0 + 8] = c.c[9];
}

void QpnTubelineDrive::AdvanceSmoothers() {
    if (mSmoothingActive && StepSmoothers(mSm)) mSmoothingActive = false;
}

double QpnTubelineDrive::ProcessPreampSection(double x, double n) {
    x = sat((x + n) * mInputGain * 16);
    const double d = ProcessShaperStageA(x, mStages[0], *mCurveA, mS.st1, false);
    mS.st1 += n;
    double e = ProcessScaledHighpass(d, mPreHighpass, 0.5, mS.preHp);
    mS.preHp += n;
    e = ProcessFirstOrderSection(e, SectionCurrent(kSmGain1), mS.g1);
    mS.g1 += n;
    e = ProcessFirstOrderSection(e, SectionCurrent(kSmGain2), mS.g2);
    mS.g2 += n;
    const double r = mS.preReg;
    mS.preReg = e;
    const double y = ProcessClampedOnePole(r, mPreLowpass, mS.preLp);
    mS.preLp += n;
    return y;
}

double QpnTubelineDrive::ProcessMainSection(double x) {
    const double n = mNoise.Next();
    ++mMainRuns;
    const double b = ProcessShaperStageA(x, mStages[1], *mCurveA, mS.st2, false);
    mS.st2 += n;
    const double e = sat(2 * std::min(b * kLimiterGain, kLimit));
    double f = ProcessClampedOnePole(e, mMainLowpass1, mS.lp1);
    mS.lp1 += n;
    f = ProcessClampedHighpass(f, mMainHighpass, mS.hp);
    mS.hp += n;
    double g = mS.mainReg;
    mS.mainReg = f;
    g = ProcessClampedOnePole(g, mMainLowpass2, mS.lp2);
    mS.lp2 += n;
    const double h = ProcessShaperStageA(g, mStages[2], *mCurveA, mS.st3, false);
    mS.st3 += n;
    for (int32_t k = 0; k < 8; ++k) mTone.c[k] = mSm.current[std::size_t(kSmTone0 + k)];
    mTone.c[9] = mSm.current[kSmTone0 + 8];
    const double l = ProcessSplitBandStage(h, mTone, mS.tone);
    mS.tone.s1 += n, mS.tone.s2 += n, mS.tone.s3 += n, mS.tone.s4 += n;
    double o = ProcessFirstOrderSection(l, SectionCurrent(kSmEq1), mS.eq1);
    mS.eq1 += n;
    o = ProcessFirstOrderSection(o, SectionCurrent(kSmEq2), mS.eq2);
    mS.eq2 += n;
    o = sat(o * mSm.current[kSmMaster] * 2);
    double t = ProcessFirstOrderSection(o, SectionCurrent(kSmPresence), mS.pres);
    mS.pres += n;
    t = ProcessClampedHighpass(t, mOutHighpass, mS.outHp);
    mS.outHp += n;
    const double u = mS.outReg;
    mS.outReg = t;
    const double y = ProcessBalancedShaperStageB(u, mBalanced, *mCurveD, mS.bal0, mS.bal1);
    mS.bal0 += n;
    mS.bal1 += n;
    return y;
}

QpnTubelineDrive::Carry QpnTubelineDrive::ProcessFront(double x) {
    const double n = mNoise.Next();
    const double p = ProcessPreampSection(x, n);
    double y;
    if (mQ == 2) {
        const double m1 = ProcessMainSection((p + mS.prevP) / 2);
        const double m2 = ProcessMainSection(p);
        y = ProcessFirPair32(m2, m1, mFir, mS.fir);
        mS.prevP = p;
    } else {
        y = ProcessMainSection(p);
    }
    return {sat(y * mSm.current[kSmOutput] * 0.25), n};
}

double QpnTubelineDrive::ProcessBack(const Carry& c) {
    const double b = ProcessTwoTapDelayStage(c.x, mCabinet, mS.cab, mCabinetLine);
    AddCabinetNoise(mS.cab, c.n);
    StepDelay(mCabinetLine);
    return sat(b * mOutputLevel * 16);
}

}  // namespace ampsim
