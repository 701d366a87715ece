/*
 * Runs a guitar amplifier's signal chain of shaper stages, filters and a tone stack, one sample
 * per call. SetSampleRate designs the parts that depend only on the rate, and ComputeStage turns a
 * control into smoothing targets or direct coefficients. The preamp is designed at the host rate
 * fs, the head, body and tail at fs * mQ. The Process methods share the filter memories in mS and
 * read the current smoothed values through cur. They also add n to those memories, so it carries
 * into later samples.
 */
#include "ampsim/engines/lead_engine.h"

#include <algorithm>
#include <cmath>

#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "ampsim/engines/stage_tables.h"

namespace ampsim {

const PotNetwork kLeadGainNetwork = {{38500.0f, 470000.0f, 4.7e-10f, 1e6f, 1e-9f, 0.0f}};
const RcNetwork kLeadPresenceNetwork = {{1e6f, 4700.0f, 89000.0f, 22000.0f, 1e-7f, 25.5f, 358.526f, 16.0f, 15.0f}};
const ToneStackNetwork kLeadToneStack = {220000.0f, 22000.0f, 670000.0f, 1, 1, 0, 4.23e-10f, 2.29e-8f,
                                         2.2e-8f,   33000.0f, 0.0f,      1, 32.0f};

namespace {

// Entries are filled by control index, so the order of these lines does not matter, but the
// indices must match the control enum.
constexpr ControlRanges<kLeadControlCount> kLeadRanges = [] {
    ControlRanges<kLeadControlCount> r{};
    r[kLeadType] = {.min = kLeadHigh, .max = kLeadLow, .def = kLeadHigh};
    r[kLeadGain] = r[kLeadMaster] = r[kLeadTreble] = r[kLeadMiddle] = r[kLeadBass] = kKnobRange;
    r[kLeadPresence] = {.min = 0, .max = 100, .def = 0};
    r[kLeadOutput] = kOutputRange;
    r[kLeadCabinetType] = {.min = 0, .max = 10, .def = 1};
    r[kLeadCabinetTapGain] = kCabinetTapGainRange;
    r[kLeadCabinetVariant] = kCabinetVariantRange;
    r[kLeadInputLevel] = kInputLevelRange;
    r[kLeadOutputLevel] = kOutputLevelRange;
    return r;
}();
// Checks the table at compile time, so a control left without a range stops the build.
static_assert(EveryRangeSet(kLeadRanges));

constexpr ShaperStageAParams kLeadInputStage = {2, -0.394, 86.3922, -8};
constexpr ShaperStageCParams kStageC1 = {6.68, -0.768, 1, 0.367, 4.98925};
constexpr ShaperStageCParams kStageC2 = {35.3, -0.262, 1, 0.367, 7.9868};
constexpr double kLeadBalancedRecord[5] = {224.947, -0.333, -0.005928, 0.41, 15};

constexpr double kTrackingHz = 1.0003999471664429;
constexpr double kShelfHz = 1238.697998046875;
constexpr double kShelfDb = -4.78000020980835;
constexpr double kOutHighpassHz = 4.524750232696533;
constexpr double kOutLowpassHz = 26061.099609375;

// TYPE weights {stage, direct, tracking}.
constexpr double kHighWeights[3] = {0.999969482421875, 0, 0.006988525390625};
// Low silences the shaped and tracking paths and passes the unshaped signal at about 0.018. High
// does the opposite, with no direct signal.
constexpr double kLowWeights[3] = {0, 0.0181884765625, 0};

}  // namespace

ControlRange QpnTubelineLead::Range(int32_t index) {
    return RangeAt(kLeadRanges, index);
}

// The curves are shared program-lifetime objects, so the engine keeps plain pointers and must not
// free them.
QpnTubelineLead::QpnTubelineLead()
    : mCurveA(&StageCurveA()), mCurveL1(&StageCurveL1()), mCurveL2(&StageCurveL2()) {
    // Controls come first because the rate setup reads them, the input and output levels among
    // them.
    SetDefaultControls();
    SetSampleRate(mFs);  // blocks before the host sets a rate run at the default one
}

// Resets only the running memories. Controls, designed coefficients and smoothing targets stay as
// they are.
void QpnTubelineLead::ClearState() {
    mS = State{};
    mLastNetworkInput = 0;
    mMainRuns = 0;
}

void QpnTubelineLead::SetSampleRate(double fs) {
    // A refused rate returns before any design below, so the old coefficients stay in use.
    if (!StartSampleRate(fs, true)) return;
    // Read mQ only after StartSampleRate has accepted the new rate.
    const double fs2 = fs * mQ;
    LoadFirCoefficients(1, 5, 2, mFir);
    // Changes to the input and output level controls take effect here, because ComputeStage
    // ignores them.
    SetLevels();
    mInputLowpass = DesignMatchedLowpass(fs, 15082.5);
    DesignShaperStageA(fs, kLeadInputStage, StageTableA(), mInputStage);
    mTrackingCoefficient = onePoleCoefficient(fs, kTrackingHz);
    // Each shaper's table must pair with the curve its Process method uses: L1 with mCurveL1 here,
    // A with mCurveA for the input stage and C2, L2 with mCurveL2 for the balanced stage.
    DesignShaperStageC(fs2, kStageC1, {StageTableL1(), 0}, mC1);
    DesignShaperStageC(fs2, kStageC2, {StageTableA(), 0}, mC2);
    mLowShelf = DesignLowShelfCoefficients(fs2, kShelfHz, kShelfDb, 0);
    mOutHighpass = DesignHighpassCoefficient(fs2, kOutHighpassHz);
    mOutLowpass = onePoleCoefficient(fs2, kOutLowpassHz);
    DesignBalancedShaperStageB(fs2, kLeadBalancedRecord, mBalanced);
    SetTableRecord(StageTableL2(), kStageTableCount, kStageTableCentre, mBalanced.table);
    FinishSampleRate();
}

// Most results go to mSm.target and are approached gradually. Every design must use the rate of
// the section that runs it: mFs for the gain network, fs2 for the tone stack and presence.
void QpnTubelineLead::ComputeStage(int32_t index) {
    const double fs2 = mFs * mQ;
    switch (index) {
        case kLeadType: {
            const double* w = mControls[kLeadType] == kLeadLow ? kLowWeights : kHighWeights;
            mSm.target[kSmStageWeight] = w[0];
            mSm.target[kSmDirectWeight] = w[1];
            mSm.target[kSmTrackingWeight] = w[2];
            break;
        }
        case kLeadGain: {
            const TwoFirstOrderSections n =
                toneStackCoefficients(mFs, kLeadGainNetwork, polynomialCurve(mControls[kLeadGain] / 100.0, 0));
            SetSectionTarget(kSmGain1, n.first);
            SetSectionTarget(kSmGain2, n.second);
            break;
        }
        case kLeadMaster:
            // The curve reaches 1 at full knob, so the target peaks at 0.475. ProcessMainBody
            // doubles it, which makes the largest factor 0.95.
            mSm.target[kSmMaster] = polynomialCurve(mControls[kLeadMaster] / 100.0, 0) * 0.475;
            break;
        case kLeadTreble:
        case kLeadMiddle:
        case kLeadBass:
            // The three knobs interact in one network, so moving one recomputes the whole stack.
            // The arguments run bass, middle, treble, unlike the case labels.
            SetToneStackTargets(fs2, kLeadToneStack, mControls[kLeadBass], mControls[kLeadMiddle],
                                mControls[kLeadTreble], 1.0 / 64);
            break;
        case kLeadPresence: {
            // The knob is reversed before the curve: PRESENCE 0 feeds it 1 and PRESENCE 100 feeds
            // it 0.
            const RcNetworkGain p = DesignRcNetworkGain(
                fs2, kLeadPresenceNetwork, polynomialCurve((100 - mControls[kLeadPresence]) / 100.0, 0));
            mSm.target[kSmInWeight] = p.out[0];
            mSm.target[kSmFbWeight] = p.out[1];
            // This value and k2 bypass the smoother and act at once, unlike the two weights above.
            mFeedbackTracking = p.out[2];
            mBalanced.k2 = p.out[3];
            break;
        }
        case kLeadOutput: {
            const double o = mControls[kLeadOutput] / 127.0;
            // Square law: 127 gives 0.5, and 64 gives 0.5 * (64/127)^2, about 0.127.
            mSm.target[kSmOutput] = 0.5 * o * o;
            break;
        }
        case kLeadCabinetType:
        case kLeadCabinetVariant: DesignCabinet(); break;
        case kLeadCabinetTapGain: UpdateCabinetTapGain(); break;
        default: break;  // input and output level wait for the next SetSampleRate
    }
}

double QpnTubelineLead::ProcessPreampSection(double x, double n, const double* cur) {
    x = sat((x + n) * mInputGain * 16);
    const double c = ProcessClampedLowpass(x, mInputLowpass.k0, mInputLowpass.k1, mS.inLp);
    mS.inLp += n;
    // The shaper runs even when TYPE gives it zero weight, so its memory is already up to date
    // when TYPE changes.
    const double d = ProcessShaperStageA(c, mInputStage, *mCurveA, mS.inStage, true);
    mS.inStage += n;
    x = sat(x * cur[kSmDirectWeight] + d * cur[kSmStageWeight]);
    mLastNetworkInput = x;
    // A one-pole follower near 1 Hz holds the slow average of the network input. It is mixed in
    // after the gain sections, by the tracking weight.
    const double e = sat((x - mS.track) * mTrackingCoefficient + mS.track + n);
    mS.track = e;
    double g = ProcessFirstOrderSection(x, SectionAt(cur, kSmGain1), mS.g1);
    mS.g1 += n;
    g = ProcessFirstOrderSection(g, SectionAt(cur, kSmGain2), mS.g2);
    mS.g2 += n;
    // Returns the value stored by the previous call, so the preamp output is one sample late.
    const double r = mS.preReg;
    mS.preReg = sat(g + e * cur[kSmTrackingWeight]) + n;
    return r;
}

// Stage C1 and the low shelf.
double QpnTubelineLead::ProcessMainHead(double x, double n) {
    const double b = ProcessShaperStageC(x, mC1, *mCurveL1, mS.c1);
    mS.c1 += n;
    const double d = ProcessClampedLowShelf(b, mLowShelf.k0, mLowShelf.k1, mS.shelf);
    mS.shelf += n;
    return d;
}

// Stage C2, tone stack, MASTER, high-pass and low-pass.
double QpnTubelineLead::ProcessMainBody(double x, double n, const double* cur) {
    const double f = ProcessShaperStageC(x, mC2, *mCurveA, mS.c2);
    mS.c2 += n;
    const double g = ProcessToneStack(f, n, cur);
    const double l = sat(g * cur[kSmMaster] * 2);
    double m = ProcessClampedHighpass(l, mOutHighpass, mS.hp);
    mS.hp += n;
    m = ProcessClampedOnePole(m, mOutLowpass, mS.lp);
    mS.lp += n;
    return m;
}

// The balanced stage in its presence feedback loop.
double QpnTubelineLead::ProcessMainTail(double x, double n, const double* cur) {
    // The loop closes through the fb left by the previous call, so the stage's output never
    // depends on itself within one sample. The feedback is scaled by 1/16 before its weight
    // counts.
    const double o = sat(mS.fb * cur[kSmFbWeight] * 0.0625 + x * cur[kSmInWeight]);
    const double t = ProcessBalancedShaperStageB(o, mBalanced, *mCurveL2, mS.bal0, mS.bal1);
    mS.bal0 += n;
    mS.bal1 += n;
    // Updated after t is known. The coefficient comes from the presence network, so PRESENCE sets
    // how quickly the feedback follows the output.
    mS.fb = sat((t - mS.fb) * mFeedbackTracking + mS.fb + n);
    return t;
}

// Here, where the sections it runs can be inlined.
void QpnTubelineLead::RunChunk(const double* x, double* y, double* e, int32_t n) {
    RunOversampledChunk(x, y, e, n);
}

}  // namespace ampsim
