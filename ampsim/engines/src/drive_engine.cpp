/*
 * Runs an amplifier model with six selectable types at two sample rates. ProcessPreampSection uses
 * coefficients designed for the host rate, and the three ProcessMain methods use ones designed for
 * mQ times that rate, so a section cannot move between them without being redesigned. The amp type
 * picks a row of kDriveTypeTable, from which the Compute methods choose networks and tables.
 * Smoothed values reach the sections through the cur pointer, while mOutHighpass and mBalanced.k2
 * are plain members. Filter memory lives in mS.
 */
#include "ampsim/engines/drive_engine.h"

#include <algorithm>
#include <cmath>

#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "ampsim/engines/stage_tables.h"

namespace ampsim {

// The amp type indexes this table, so the row order must match the type values. The code tests
// equaliser only for being 3 and the other fields only for being nonzero. A presenceNetwork of 0
// sends the presence knob through the equaliser tables; otherwise it drives an RC network.
const DriveTypeRow kDriveTypeTable[6] = {
    {.gainNetwork = 0, .equaliser = 2, .voicing = 1, .presenceNetwork = 0},  // Raw1
    {.gainNetwork = 0, .equaliser = 3, .voicing = 1, .presenceNetwork = 1},  // Raw2
    {.gainNetwork = 1, .equaliser = 2, .voicing = 1, .presenceNetwork = 0},  // Vintage1
    {.gainNetwork = 1, .equaliser = 3, .voicing = 1, .presenceNetwork = 1},  // Vintage2
    {.gainNetwork = 1, .equaliser = 2, .voicing = 0, .presenceNetwork = 1},  // Modern1
    {.gainNetwork = 1, .equaliser = 3, .voicing = 0, .presenceNetwork = 0},  // Modern2
};

// Selected by the row's gainNetwork: the Raw types use the first entry and the others the second.
// Only the second and third values differ.
const PotNetwork kDriveGainNetworks[2] = {
    {{48700.0f, 2.2e6f, 8.2e-11f, 250000.0f, 1e-9f, 0.0f}},
    {{48700.0f, 519400.0f, 2.082e-9f, 250000.0f, 1e-9f, 0.0f}},
};

// The order follows the index built in ComputePresence: equaliser 3 adds 2 and a nonzero voicing
// adds 1. The fourth value therefore changes between the halves, and the third and sixth within
// each pair.
const RcNetwork kDrivePresenceNetworks[4] = {
    {{1e6f, 4700.0f, 580000.0f, 25000.0f, 1e-7f, 26.3f}},
    {{1e6f, 4700.0f, 44000.0f, 25000.0f, 1e-7f, 26.7f}},
    {{1e6f, 4700.0f, 580000.0f, 100000.0f, 1e-7f, 26.3f}},
    {{1e6f, 4700.0f, 44000.0f, 100000.0f, 1e-7f, 26.7f}},
};

// The second entry, which differs only in its 6.8e-10 value, applies when equaliser is 3 and
// voicing is 0, which is Modern2 alone.
const ToneStackNetwork kDriveToneStacks[2] = {
    {250000.0f, 25000.0f, 1e6f, 1, 1, 0, 5e-10f, 2e-8f, 2e-8f, 47000.0f, 0.0f, 1, 32.0f},
    {250000.0f, 25000.0f, 1e6f, 1, 1, 0, 6.8e-10f, 2e-8f, 2e-8f, 47000.0f, 0.0f, 1, 32.0f},
};

namespace {

constexpr ControlRanges<kDriveControlCount> kDriveRanges = [] {
    ControlRanges<kDriveControlCount> r{};
    // The Compute methods index the six-row type table with this control and do no check of their
    // own, so the range must end at the last row.
    r[kDriveAmpType] = {.min = kRaw1, .max = kModern2, .def = kRaw1};
    r[kDriveGain] = r[kDriveMaster] = r[kDriveTreble] = r[kDriveMiddle] = r[kDriveBass] = kKnobRange;
    r[kDrivePresence] = {.min = 0, .max = 100, .def = 0};
    r[kDriveOutput] = kOutputRange;
    // The cabinet type stays inside table 1 (2 type + variant - 1 <= 20).
    r[kDriveCabinetType] = {.min = 0, .max = 10, .def = 6};
    r[kDriveCabinetTapGain] = kCabinetTapGainRange;
    r[kDriveCabinetVariant] = kCabinetVariantRange;
    r[kDriveInputLevel] = kInputLevelRange;
    r[kDriveOutputLevel] = kOutputLevelRange;
    return r;
}();
static_assert(EveryRangeSet(kDriveRanges));

constexpr ShaperStageAParams kStage1 = {1.0, -0.15, 83.9333, -4.6};
constexpr ShaperStageAParams kStage2 = {53.7, -0.234, 83.9752, -6.0};
constexpr ShaperStageAParams kStage3 = {71.2, -0.126, 83.9543, -3.85};
constexpr double kDriveBalancedRecord[5] = {215.1, 0, -0.00465, 0.6, 13.5};

// Single-precision constants of the chain.
constexpr double kDrivePreHighpassHz = 10.995599746704102;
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
    return RangeAt(kDriveRanges, index);
}

QpnTubelineDrive::QpnTubelineDrive() : mCurveA(&StageCurveA()), mCurveD(&StageCurveD()) {
    SetDefaultControls();
    SetSampleRate(mFs);  // blocks before the host sets a rate run at the default one
}

// mMainRuns sits outside State, so it needs its own reset beside the filter memory.
void QpnTubelineDrive::ClearState() {
    mS = State{};
    mMainRuns = 0;
}

void QpnTubelineDrive::SetSampleRate(double fs) {
    if (!StartSampleRate(fs, true)) return;
    // mQ is read only after StartSampleRate has accepted the rate. Designs using fs2 belong to the
    // ProcessMain methods, those using fs to the preamp.
    const double fs2 = fs * mQ;
    LoadFirCoefficients(1, 5, 2, mFir);
    SetLevels();
    DesignShaperStageA(fs, kStage1, StageTableA(), mStages[0]);
    DesignShaperStageA(fs2, kStage2, StageTableA(), mStages[1]);
    DesignShaperStageA(fs2, kStage3, StageTableA(), mStages[2]);
    DesignBalancedShaperStageB(fs2, kDriveBalancedRecord, mBalanced);
    SetTableRecord(StageTableD(), kStageTableCount, kStageTableCentre, mBalanced.table);
    mPreHighpass = DesignHighpassCoefficient(fs, kDrivePreHighpassHz);
    mPreLowpass = onePoleCoefficient(fs, kPreLowpassHz);
    mMainLowpass1 = onePoleCoefficient(fs2, kMainLowpass1Hz);
    mMainHighpass = DesignHighpassCoefficient(fs2, kMainHighpassHz);
    mMainLowpass2 = onePoleCoefficient(fs2, kMainLowpass2Hz);
    FinishSampleRate();
}

void QpnTubelineDrive::ComputeStage(int32_t index) {
    switch (index) {
        case kDriveMaster:
            // Half the gain is stored here, and ProcessMainBody doubles it again when it applies
            // MASTER.
            mSm.target[kSmMaster] = polynomialCurve(mControls[kDriveMaster] / 100.0, 0) * 0.5;
            break;
        case kDriveOutput: {
            const double o = mControls[kDriveOutput] / 127.0;
            mSm.target[kSmOutput] = 0.5 * o * o;
            break;
        }
        case kDriveCabinetType:
        case kDriveCabinetVariant: DesignCabinet(); break;
        case kDriveCabinetTapGain: UpdateCabinetTapGain(); break;
        case kDriveAmpType: ComputeVoicing(); break;
        case kDriveGain: ComputeGainNetwork(); break;
        // Treble is both a tone stack knob and the first coordinate of the equaliser tables, so
        // both parts are redesigned.
        case kDriveTreble:
            ComputeEqualiser();
            ComputeToneStack();
            break;
        case kDriveMiddle:
        case kDriveBass: ComputeToneStack(); break;
        // Which of the two methods actually uses the knob depends on the row's presenceNetwork;
        // calling both covers either kind of amp type.
        case kDrivePresence:
            ComputeEqualiser();
            ComputePresence();
            break;
        default: break;  // input and output level wait for the next SetSampleRate
    }
}

// Everything the amp type selects; a knob redesigns only the parts it feeds.
void QpnTubelineDrive::ComputeVoicing() {
    // The targets for MASTER and output do not read the amp type, so they are not recomputed here.
    ComputeGainNetwork();
    ComputeEqualiser();
    ComputePresence();
    ComputeToneStack();
}

// Gain network at the preamp rate. GAIN 0 passes 1e-6: a position below it would zero the
// network's gain and silence the amp.
void QpnTubelineDrive::ComputeGainNetwork() {
    const DriveTypeRow& row = kDriveTypeTable[mControls[kDriveAmpType]];
    const double position = std::max(polynomialCurve(mControls[kDriveGain] / 100.0, 0), 1e-6);
    TwoFirstOrderSections net =
        toneStackCoefficients(mFs, kDriveGainNetworks[row.gainNetwork != 0 ? 1 : 0], position);
    // Scaling b0 and b1 but not the A1 coefficient doubles the section's gain and leaves its pole
    // where it was.
    net.second.b0 *= 2;
    net.second.b1 *= 2;
    SetSectionTarget(kSmGain1, net.first);
    SetSectionTarget(kSmGain2, net.second);
}

// Equaliser: two shelves read from the tables at (treble, presence coordinate).
void QpnTubelineDrive::ComputeEqualiser() {
    const double fs2 = mFs * mQ;
    const DriveTypeRow& row = kDriveTypeTable[mControls[kDriveAmpType]];
    const double presence = mControls[kDrivePresence] / 100.0;
    const double u = mControls[kDriveTreble] / 100.0;
    // v is the presence coordinate. With an RC network it is fixed at 1 or 0, so the knob is not
    // applied twice. Otherwise it runs from 1 to 2.526, or from 0 to 4 for equaliser 3: knob 50
    // gives 1.763 or 2.
    double v = 0;
    if (row.presenceNetwork != 0)
        v = row.equaliser != 3 ? 1.0 : 0.0;
    else
        v = row.equaliser != 3 ? presence * 1.526 + 1 : presence * 4;
    // The second table serves equaliser 3 with voicing 0, the same test that picks the second tone
    // stack.
    const EqualiserTable& eq = row.equaliser != 3 || row.voicing != 0 ? EqualiserP1() : EqualiserP2();
    auto at = [&](int32_t block) { return EqualiserValue(eq, block, u, v); };
    const Section e1 = DesignFilterStageByType(6, fs2, std::pow(10.0, at(0)), at(1), 1, 1, 0);
    // Block 4 is a level in dB. A value of 12 is a factor of about 3.98, of which a quarter,
    // 0.995, enters the design; the multiplications by 4 below put the rest back.
    Section e2 = DesignFilterStageByType(6, fs2, std::pow(10.0, at(2)), at(3), 1,
                                         std::pow(10.0, at(4) / 20) * 0.25, 0);
    e2.b0 *= 4;
    e2.b1 *= 4;
    SetSectionTarget(kSmEq1, FirstOrderOf(e1));
    SetSectionTarget(kSmEq2, FirstOrderOf(e2));
}

// Presence section, output high-pass and the balanced stage's recovery.
void QpnTubelineDrive::ComputePresence() {
    const double fs2 = mFs * mQ;
    const DriveTypeRow& row = kDriveTypeTable[mControls[kDriveAmpType]];
    // a is the corner of the output high-pass and b sets the balanced stage's recovery. Raw2 and
    // Vintage2 end with 4.3 for both, Raw1 and Vintage1 with 8.5 for both, and the Modern types
    // keep 4.3 and 13.5.
    double a = kCornerA, b = 13.5;
    FirstOrderCoefficients p;
    if (row.presenceNetwork != 0) {
        // Raw2 and Vintage2 give 2 + 1 = 3, and Modern1 gives 0. The knob is reversed on its way
        // into the network, so presence 100 becomes position 0.
        const int32_t k = (row.equaliser == 3 ? 2 : 0) + (row.voicing != 0 ? 1 : 0);
        p = DesignRcNetworkSection(fs2, kDrivePresenceNetworks[k],
                                   polynomialCurve((100 - mControls[kDrivePresence]) / 100.0, 0));
        if (row.voicing != 0) b = kCornerA;
    } else if (row.voicing == 0) {
        // In this branch and the next the section is fixed, because for these types the presence
        // knob acts through v in ComputeEqualiser.
        p = FirstOrderOf(DesignMatchedOnePoleScaled(fs2, 20000, kMatchedGain, 0));
    } else {
        p = FirstOrderOf(DesignFilterStageByType(4, fs2, 43, -10.8, 1, 1, 0));
        a = b = 8.5;
    }
    SetSectionTarget(kSmPresence, p);
    // Both values bypass the smoothing targets, so the sections see them change in one step,
    // unlike the presence section above.
    mOutHighpass = DesignHighpassCoefficient(fs2, a);
    mBalanced.k2 = DesignOnePoleDouble(fs2, b);
}

void QpnTubelineDrive::ComputeToneStack() {
    const DriveTypeRow& row = kDriveTypeTable[mControls[kDriveAmpType]];
    // The main rate is used because ProcessMainBody runs this stack; a design at mFs alone would
    // put its corners in the wrong place.
    SetToneStackTargets(mFs * mQ, kDriveToneStacks[row.equaliser != 3 || row.voicing != 0 ? 0 : 1],
                        mControls[kDriveBass], mControls[kDriveMiddle], mControls[kDriveTreble], 1.0 / 64);
}

// Takes one host-rate sample through the first shaper, a high-pass, the two gain sections and a
// low-pass. The noise n comes from the caller and is added to each filter state after its use.
double QpnTubelineDrive::ProcessPreampSection(double x, double n, const double* cur) {
    x = sat((x + n) * mInputGain * 16);
    const double d = ProcessShaperStageA(x, mStages[0], *mCurveA, mS.st1, false);
    mS.st1 += n;
    double e = ProcessScaledHighpass(d, mPreHighpass, 0.5, mS.preHp);
    mS.preHp += n;
    e = ProcessFirstOrderSection(e, SectionAt(cur, kSmGain1), mS.g1);
    mS.g1 += n;
    e = ProcessFirstOrderSection(e, SectionAt(cur, kSmGain2), mS.g2);
    mS.g2 += n;
    // The low-pass gets the previous sample's value, so this register adds one host-rate sample of
    // delay.
    const double r = mS.preReg;
    mS.preReg = e;
    const double y = ProcessClampedOnePole(r, mPreLowpass, mS.preLp);
    mS.preLp += n;
    return y;
}

// Second stage, limiter, low-pass and high-pass.
double QpnTubelineDrive::ProcessMainHead(double x, double n) {
    const double b = ProcessShaperStageA(x, mStages[1], *mCurveA, mS.st2, false);
    mS.st2 += n;
    // The gain is negative, so the signal is inverted and only its positive side is capped. An
    // input of -0.1 becomes 0.06225, is held at 0.01395 and leaves as 0.0279, while 0.1 leaves as
    // -0.1245. The cap starts at inputs below about -0.0224.
    const double e = sat(2 * std::min(b * kLimiterGain, kLimit));
    double f = ProcessClampedOnePole(e, mMainLowpass1, mS.lp1);
    mS.lp1 += n;
    f = ProcessClampedHighpass(f, mMainHighpass, mS.hp);
    mS.hp += n;
    return f;
}

// Low-pass, third stage, tone stack, equaliser, MASTER, presence and output high-pass.
double QpnTubelineDrive::ProcessMainBody(double x, double n, const double* cur) {
    const double g = ProcessClampedOnePole(x, mMainLowpass2, mS.lp2);
    mS.lp2 += n;
    const double h = ProcessShaperStageA(g, mStages[2], *mCurveA, mS.st3, false);
    mS.st3 += n;
    const double l = ProcessToneStack(h, n, cur);
    double o = ProcessFirstOrderSection(l, SectionAt(cur, kSmEq1), mS.eq1);
    mS.eq1 += n;
    o = ProcessFirstOrderSection(o, SectionAt(cur, kSmEq2), mS.eq2);
    mS.eq2 += n;
    // The 2 restores the half taken in ComputeStage. MASTER comes after the equaliser and before
    // the presence section, so it sets how hard sat and the later stages are driven.
    o = sat(o * cur[kSmMaster] * 2);
    double t = ProcessFirstOrderSection(o, SectionAt(cur, kSmPresence), mS.pres);
    mS.pres += n;
    t = ProcessClampedHighpass(t, mOutHighpass, mS.outHp);
    mS.outHp += n;
    return t;
}

// The balanced stage.
double QpnTubelineDrive::ProcessMainTail(double x, double n, const double*) {
    // mBalanced.k2 comes from ComputePresence, so this stage's recovery changes with the amp type.
    // No smoothed value is used, which is why the last parameter has no name.
    const double y = ProcessBalancedShaperStageB(x, mBalanced, *mCurveD, mS.bal0, mS.bal1);
    mS.bal0 += n;
    mS.bal1 += n;
    return y;
}

// Here, where the sections it runs can be inlined.
void QpnTubelineDrive::RunChunk(const double* x, double* y, double* e, int32_t n) {
    RunOversampledChunk(x, y, e, n);
}

}  // namespace ampsim
