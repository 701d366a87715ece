/*
 * Turns the controls into filter coefficients, gains and smoother targets, and runs the audio
 * chain: drive with a biased clip, tone stack, volume network, power clip, cabinet, then an
 * LFO-swept delay mixed with the dry signal. The Compute methods write the settings; the audio
 * methods read the smoothed ones through cur, while the unsmoothed ones act at once. ProcessFront
 * and ProcessBack handle one sample, and RunChunk runs the same sections in separate passes. A
 * Carry hands a sample's signal, noise value and late-stage settings from one section to the next.
 */
#include "ampsim/engines/clean_engine.h"

#include <algorithm>
#include <cmath>

#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"

namespace ampsim {

// One row per quarter of the DISTORTION range.
const DistortionRow kCleanDistortionTable[5] = {
    {1.0f, 3.12f, -5.6f, 26000.0f, 0.2f, 7.0f, 1.0f, 0.07f, 0.14f},
    {2.8f, 75.0f, -6.0f, 12000.0f, 0.25f, 13.0f, 1.0f, 0.19f, 0.08f},
    {8.0f, 150.0f, -9.0f, 5500.0f, 0.3f, 24.0f, 1.0f, 0.31f, 0.08f},
    {20.0f, 300.0f, -11.0f, 3200.0f, 0.35f, 50.0f, 0.8f, 0.63f, 0.08f},
    {50.0f, 550.0f, -13.0f, 2600.0f, 0.5f, 100.0f, 0.7f, 0.9f, 0.08f},
};

const ToneStackNetwork kCleanToneStack = {250000.0f, 10000.0f, 250000.0f, 1, 1, 0, 1.5e-10f, 8.2e-8f,
                                          4.7e-8f, 100000.0f, 7800.0f, 0, 128.0f};

// Entry i holds 32768 / (1 + 99 i / 1024), built once on the first call. Entry 0 would be 32768,
// one more than int16_t can hold, so the minimum brings it to 32767; entry 1 is 29879.
const int16_t* CleanCompressionTable() {
    static const std::array<int16_t, kCompressionCount> table = [] {
        std::array<int16_t, kCompressionCount> t{};
        for (int i = 0; i < kCompressionCount; ++i)
            t[std::size_t(i)] = static_cast<int16_t>(
                std::min(32767.0, std::round(32768.0 / (1.0 + 99.0 * i / 1024.0))));
        return t;
    }();
    return table.data();
}

namespace {

constexpr ControlRanges<kCleanControlCount> kCleanRanges = [] {
    ControlRanges<kCleanControlCount> r{};
    r[kCleanVolume] = r[kCleanTreble] = r[kCleanMiddle] = r[kCleanBass] = r[kCleanDepth] = kKnobRange;
    r[kCleanDistortion] = r[kCleanPresence] = r[kCleanBlend] = {.min = 0, .max = 100, .def = 0};
    r[kCleanOutput] = kOutputRange;
    r[kCleanChorusMode] = {.min = 0, .max = 2, .def = kChorusOn};
    r[kCleanSpeed] = {.min = 0, .max = 100, .def = 75};
    r[kCleanCabinetType] = {.min = 0, .max = 11, .def = 8};
    r[kCleanCabinetTapGain] = kCabinetTapGainRange;
    r[kCleanCabinetVariant] = kCabinetVariantRange;
    r[kCleanInputLevel] = kInputLevelRange;
    r[kCleanOutputLevel] = kOutputLevelRange;
    return r;
}();
// A control added to the enum without a range stops the build here.
static_assert(EveryRangeSet(kCleanRanges));

// Single-precision constants of the chain.
constexpr double kChorusBaseSeconds = 0.0025599999353289604;
constexpr double kInputHighpassHz = 8.496600151062012;
constexpr double kBiasSmoothingHz = 7.503375053405762;
constexpr double kPowerHighpassHz = 4.004199981689453;
constexpr double kComparatorHz = 9.979999542236328;
constexpr double kComparatorFeedback = -0.4090000092983246;
constexpr double kChorusQ = 0.8999999761581421;
constexpr double kNetworkCapacitance = 4.699999833768231e-10;
constexpr double kLfoCapacitance = 8.199999967928306e-8;
constexpr double kVibratoWide = 0.2150000035762787;
constexpr double kVibratoNarrow = 0.03999999910593033;
constexpr double kChorusCentre = 0.2549999952316284;
constexpr double kModDepth = 0.17500001192092896;
constexpr double kVibratoSmoothingHz = 1.590000033378601;
constexpr double kChorusSmoothingHz = 154.0;
constexpr double kPowerGain = 0.390625;
constexpr double kOutputGain = 0.103515625;
// Longest chorus read beyond the base: p = f^2 2048 with f <= 1, plus the interpolation tap.
constexpr int32_t kChorusSpan = 2048;

}  // namespace

// Step factor of the LFO triangle per sample, proportional to 1 / fs so that the speed in seconds
// does not depend on the rate. For s from 0 to 1, c runs from 13900 to 113900 and the result grows
// about 8.6 times. A negative s selects a fixed speed: the same formula with c = 3900 and 110000
// in place of (1 - s) * 100000.
double LfoRate(double fs, double s) {
    if (s < 0) return 2 * (1 / fs) / 0.009334229729117127 * 3900 / 223900;
    const double c = s * 100000 + 13900;
    return 2 * (1 / fs) / ((c * 220000 / (c + 220000) + (1 - s) * 100000) * kLfoCapacitance) * c /
           (c + 220000);
}

ControlRange QpnTubelineClean::Range(int32_t index) {
    return RangeAt(kCleanRanges, index);
}

QpnTubelineClean::QpnTubelineClean() {
    mChorusReadBase = static_cast<int32_t>(mFs * kChorusBaseSeconds + 0.5);
    // Index 0 is the sample just written and the interpolation reads up to 2048 + base + 1, hence
    // the + 2. At 48 kHz the base is 122.88 rounded to 123, giving 2173 samples.
    AllocateDspBuffer(kChorusSpan + mChorusReadBase + 2, &mChorusLine);
    SetDefaultControls();
    SetTableRecord(CleanCompressionTable(), kCompressionCount, kCompressionCentre, mCompression);
}

QpnTubelineClean::~QpnTubelineClean() {
    FreeDspBuffer(&mChorusLine);
}

void QpnTubelineClean::ClearState() {
    mS = State{};
    ClearDspBuffer(&mChorusLine);
    mLastChorusRead = 0;
    mLastDrive = mLastCrossfade = 0;
}

void QpnTubelineClean::SetSampleRate(double fs) {
    // A refused rate returns before anything is touched. Past this point the read base has to be
    // set before the allocation that uses it, and the fixed-corner filters below are redesigned
    // because their coefficients depend on fs.
    if (!StartSampleRate(fs, false)) return;
    // The chorus line is sized for the rate: its reads reach 2048 + base + 1 samples back,
    // which a fixed 2048-sample line would wrap at high rates.
    mChorusReadBase = static_cast<int32_t>(fs * kChorusBaseSeconds + 0.5);
    AllocateDspBuffer(kChorusSpan + mChorusReadBase + 2, &mChorusLine);

    SetTableRecord(CleanCompressionTable(), kCompressionCount, kCompressionCentre, mCompression);
    mInputHighpass = DesignInputHighpass(fs, kInputHighpassHz, 0.67);
    mBiasSmoothing = onePoleCoefficient(fs, kBiasSmoothingHz);
    mClipLowpass = DesignMatchedLowpass(fs, 18010.80078125);
    mPowerLowpass = DesignMatchedLowpass(fs, 5892.919921875);
    mPowerHighpass = DesignHighpassCoefficient(fs, kPowerHighpassHz);
    mOutHighpass1 = DesignHighpassCoefficient(fs, 18);
    mOutHighpass2 = DesignHighpassCoefficient(fs, 18);
    mComparatorFeedback = kComparatorFeedback;
    mComparatorSmoothing = onePoleCoefficient(fs, kComparatorHz);
    mChorusLowpass = DesignFilterStageByType(7, fs, 7900, 0, kChorusQ, 1, 1);
    mChorusHighpass = DesignHighpassCoefficient(fs, 30);
    ComputeInputGain();
    ComputeMix();
    FinishSampleRate();
}

// Recomputes what depends on one control. Controls that share a network go to the same method,
// since a change of one alters coefficients that also depend on the others.
void QpnTubelineClean::ComputeStage(int32_t index) {
    switch (index) {
        case kCleanVolume:
        case kCleanPresence: ComputeVolumeNetwork(); break;
        case kCleanDistortion: ComputeDistortion(); break;
        case kCleanTreble:
        case kCleanMiddle:
        case kCleanBass: ComputeToneStack(); break;
        // Square law that reaches 0.5 at 127; half way, at 63.5, it is 0.125. ProcessPowerSection
        // multiplies by a further 0.25.
        case kCleanOutput: {
            const double o = mControls[kCleanOutput] / 127.0;
            mSm.target[kSmOutput] = 0.5 * o * o;
            break;
        }
        case kCleanChorusMode: ComputeChorus(); break;
        // Speed and depth act in vibrato mode alone. In the other modes a change is just stored,
        // and ComputeChorus picks it up when the mode is switched to vibrato.
        case kCleanSpeed:
            if (mControls[kCleanChorusMode] == kChorusVibrato)
                mSm.target[kSmLfoRate] = LfoRate(mFs, polynomialCurve(mControls[kCleanSpeed] / 100.0, 0));
            break;
        case kCleanDepth:
            if (mControls[kCleanChorusMode] == kChorusVibrato) ComputeModulation();
            break;
        case kCleanCabinetType:
        case kCleanCabinetVariant: DesignCabinet(); break;
        case kCleanCabinetTapGain: UpdateCabinetTapGain(); break;
        case kCleanInputLevel: ComputeInputGain(); break;
        case kCleanBlend:
        case kCleanOutputLevel: ComputeMix(); break;
        default: break;
    }
}

// Solves a resistor and capacitor network with the response (sL + R) / (sM + g). Its
// high-frequency gain L / M is split off into kSmNetGain, and the shelf gets the pole g / M and
// the ratio of zero to pole. With v = 1 the low-frequency gain R / g stays at 0.769, while L / M
// goes from 0.780 at p = 0 to 0.909 at p = 1, so presence lifts the highs.
void QpnTubelineClean::ComputeVolumeNetwork() {
    const double v = polynomialCurve(mControls[kCleanVolume] / 100.0, 1);
    const double p = polynomialCurve(mControls[kCleanPresence] / 100.0, 1);
    // Keeps R and L above zero, as R / L below would otherwise be 0 / 0 at zero volume. Silence
    // comes from the separate test on v, which sets the gain to exactly 0.
    const double e = std::max(v, 1e-6);
    const double f = (1 - e) * 1e6 + 1e5;
    const double R = e * 1e6 * 1e6 / (e * 1e6 + 1e6);
    const double g = f + 50000 + R;
    const double l = (1 - p) * 1e6;
    const double M = ((R + 50000) * (l + f) + l * f) * kNetworkCapacitance;
    const double L = (l + f) * R * kNetworkCapacitance;
    mSm.target[kSmNetGain] = v < 1e-6 ? 0.0 : L / M;
    const Section s = DesignFirstOrderShelf(mFs, g / M, R / L / (g / M), 1);
    SetSectionTarget(kSmVol0, {s.b0, s.b1, s.A1});
}

void QpnTubelineClean::ComputeDistortion() {
    // Position in the five-row table: a control of 60 gives c = 2.4, so rows 2 and 3 with w = 0.4.
    // At 100, i is 4 and j stays at 4, which keeps the read inside the table.
    const double c = 4 * (mControls[kCleanDistortion] / 100.0);
    const int32_t i = static_cast<int32_t>(c);
    const int32_t j = i < 4 ? i + 1 : 4;
    const double w = c - i;
    const DistortionRow& a = kCleanDistortionTable[i];
    const DistortionRow& b = kCleanDistortionTable[j];
    auto lin = [w](float x, float y) { return double(x) * (1 - w) + double(y) * w; };
    const double m = lin(a.preGain, b.preGain);
    const double shelfHz = lin(a.shelfHz, b.shelfHz);
    const double shelfDb = lin(a.shelfDb, b.shelfDb);
    // Interpolated by ratio, not by difference, so equal knob steps are equal musical intervals.
    // Between 5500 and 3200 Hz at w = 0.4 this gives about 4429 Hz, where a straight line would
    // give 4580.
    const double lowPassHz = double(a.lowPassHz) * std::pow(double(b.lowPassHz) / double(a.lowPassHz), w);
    const double G = lin(a.G, b.G);
    const double K = lin(a.K, b.K);
    const double I = lin(a.I, b.I);
    const double J = lin(a.J, b.J);
    // Stored divided by 256 and multiplied back in ProcessDriveSection. mDriveGain (256) and the
    // post gain (16) work the same way, so both ends of each pair must change together.
    mSm.target[kSmPreGain] = m / 256;
    mLowShelf = DesignLowShelfCoefficients(mFs, shelfHz, shelfDb, 0);
    mDriveLowpass = DesignMatchedLowpass(mFs, lowPassHz);
    mBiasSensitivity = lin(a.biasSensitivity, b.biasSensitivity);
    mThreshold = 1 / G;
    mDriveGain = K * G / 256;
    mClipMix = -I / (K * G);
    mSm.target[kSmPostGain] = J * G / 16;
    // Equals (G - 1) / 99, where 99 is the factor in the compression table's formula. It is 0 at G
    // = 1 and 1 at G = 100.
    mTableDrive = (1 - mThreshold) / mThreshold / 99;
    // With -1 ProcessDriveSection outputs the clip stage, with 0 the plain drive signal. Going
    // through a smoother, the change between distortion 0 and 1 fades instead of switching.
    mSm.target[kSmCrossfade] = mControls[kCleanDistortion] > 0 ? -1.0 : 0.0;
}

void QpnTubelineClean::ComputeToneStack() {
    SetToneStackTargets(mFs, kCleanToneStack, mControls[kCleanBass], mControls[kCleanMiddle], mControls[kCleanTreble],
                        1.0 / 256);
}

void QpnTubelineClean::ComputeModulation() {
    // The delay grows with the square of the modulation value, so scaling by the root of the rate
    // keeps it constant in time. The centre 0.255 means 133 samples at 44.1 kHz and 266 at 88.2
    // kHz, about 3.02 ms in both cases.
    const double c = std::sqrt(mFs / 44100);
    if (mControls[kCleanChorusMode] == kChorusVibrato) {
        const double b = mControls[kCleanDepth] / 100.0;
        // Depth 0 rests at 0.43 without any sweep. Depth 100 gives centre 0.255 and depth -0.175,
        // the same pair as the fixed setting below.
        mSm.target[kSmCentre] = ((2 - b) * kVibratoWide + b * kVibratoNarrow) * c;
        mSm.target[kSmDepth] = -kModDepth * b * c;
    } else {
        mSm.target[kSmCentre] = kChorusCentre * c;
        mSm.target[kSmDepth] = -kModDepth * c;
    }
}

void QpnTubelineClean::ComputeChorus() {
    ComputeModulation();
    if (mControls[kCleanChorusMode] == kChorusVibrato) {
        mSm.target[kSmLfoRate] = LfoRate(mFs, polynomialCurve(mControls[kCleanSpeed] / 100.0, 0));
        mSm.target[kSmModSmoothing] = onePoleCoefficient(mFs, kVibratoSmoothingHz);
    } else {
        mSm.target[kSmLfoRate] = LfoRate(mFs, -1);
        mSm.target[kSmModSmoothing] = onePoleCoefficient(mFs, kChorusSmoothingHz);
    }
    // The mode also decides the dry and wet gains, so the mix has to follow every mode change.
    ComputeMix();
}

// The output level is applied here, as a factor of both gains. With the effect off the dry path
// takes all of it.
void QpnTubelineClean::ComputeMix() {
    const double a = OutputLevelGain(mControls[kCleanOutputLevel]);
    if (mControls[kCleanChorusMode] == kChorusOff) {
        mSm.target[kSmDry] = a;
        mSm.target[kSmWet] = 0;
        return;
    }
    // Blend 0 to 100 becomes c = 30 to 100. The pan law is thus read at 0.15 for dry and 0.85 for
    // wet at blend 0, and at 0.5 for both at blend 100, where the two gains are equal. Vibrato
    // mode uses this mix too.
    const int32_t c = static_cast<int32_t>(mControls[kCleanBlend] * 0.7 + 30);
    mSm.target[kSmDry] = PanLawGain(c / 200.0) * a;
    mSm.target[kSmWet] = PanLawGain((200 - c) / 200.0) * a;
}

void QpnTubelineClean::ComputeInputGain() {
    mInputGain = InputLevelGain(mControls[kCleanInputLevel]);
}

double QpnTubelineClean::ProcessBiasedClipStage(double x, double n) {
    return ProcessBiasedClipStage(x, n, mSm.current);
}

double QpnTubelineClean::ProcessBiasedClipStage(double x, double n, const double* cur) {
    // The bias follows the amount by which x exceeds the threshold, through a slow one-pole, so it
    // builds up and dies away over many samples.
    mS.bias = sat((unit((x - mThreshold) * mBiasSensitivity) - mS.bias) * mBiasSmoothing + mS.bias);
    // Equals x (1 - bias) - bias: -1 stays put while +1 drops to 1 - 2 bias. A bias of 0.25 takes
    // 1 to 0.5 and 0 to -0.25, which makes the clipping asymmetric.
    const double x1 = sat(x - (x + 1) * mS.bias);
    double a = sat(x1 * mDriveGain * 256);
    // Soft bend whose slope falls to zero at full scale: 0.5 becomes 0.375 and 1 becomes 0.5.
    a = a - sign(a) * a * a / 2;
    const double e = sat(a * mClipMix + x1) * mTableDrive;
    // Spreads the magnitude 0..1 over the table's input range -1..1. The table value is then a
    // gain on x1, so louder samples are turned down more.
    const double r = sat((std::fabs(e) - 0.5) * 2);
    const double g = sat(tableShaper(r, mCompression, 10) * x1);
    const double h = sat(g * cur[kSmPostGain] * 16);
    const double y = ProcessClampedLowpass(h, mClipLowpass.k0, mClipLowpass.k1, mS.clipLp);
    // The noise goes into the stored states after y is computed, so it is first heard in the next
    // sample.
    mS.bias += n;
    mS.clipLp += n;
    return y;
}

double QpnTubelineClean::ProcessChorusStage(double x, double n) {
    return ProcessChorusStage(x, n, ChorusNow());
}

QpnTubelineClean::ChorusControls QpnTubelineClean::ChorusNow() const {
    return {mSm.current[kSmDepth], mSm.current[kSmCentre], mSm.current[kSmModSmoothing],
            mSm.current[kSmLfoRate]};
}

double QpnTubelineClean::ProcessChorusStage(double x, double n, const ChorusControls& k) {
    const double e = mS.triangle * k.depth + k.centre;
    mS.mod = sat((unit(e) - mS.mod) * k.smoothing + mS.mod);
    // With the feedback of -0.409 this is 0.591 triangle - 0.818 direction. A rising triangle
    // turns the sign at about +0.692 and a falling one at about -0.692, and this gap keeps the LFO
    // swinging. The comparator's smoothing delays each turn a little, so the peaks go somewhat
    // past these points.
    const double g = (2 * mS.direction + mS.triangle) * mComparatorFeedback + mS.triangle;
    mS.comparator = sat((sat(g) - mS.comparator) * mComparatorSmoothing + mS.comparator);
    mS.direction = mS.comparator >= 0 ? -0.5 : 0.5;
    mS.triangle = sat(mS.direction * k.rate + mS.triangle);

    // Whole part and fraction of the swept delay: mod = 0.255 gives p = 133.17, read as 0.83 of
    // tap 133 and 0.17 of tap 134, both beyond the base.
    const double p = mS.mod * mS.mod * kChorusSpan;
    const double o = std::floor(p);
    const int32_t read = static_cast<int32_t>(o) + mChorusReadBase;
    WriteDelay(0, mChorusLine, x);
    const double ya = ReadDelay(read, mChorusLine);
    const double yb = ReadDelay(read + 1, mChorusLine);
    mLastChorusRead = read + 1;
    const double t = sat((p - o) * (yb - ya) + ya);

    const Section& c = mChorusLowpass;
    // b0 serves both the newest and the oldest input, so this form fits only a section whose outer
    // numerator coefficients are equal. The sum is doubled as part of the coefficients' scaling.
    const double w = sat(((t + mS.cx2) * c.b0 + mS.cx1 * c.b1 + mS.cy1 * c.A1 + mS.cy2 * c.A2) * 2);
    mS.cx2 = mS.cx1;
    mS.cx1 = t;
    mS.cy2 = mS.cy1;
    mS.cy1 = w;
    const double y = ProcessClampedHighpass(w, mChorusHighpass, mS.chp);
    mS.cx1 += n, mS.cx2 += n, mS.cy1 += n, mS.cy2 += n, mS.chp += n;
    return y;
}

// Input stage, shelf, drive and the biased clip with its crossfade, with the smoothed values
// cur of the same sample.
double QpnTubelineClean::ProcessDriveSection(double x, double n, const double* cur) {
    x = sat(mInputGain * 16 * x);
    double b = ProcessClampedFeedbackStage(x, mInputHighpass.k0, mInputHighpass.k1, mS.in);
    mS.in += n;
    b = ProcessClampedLowShelf(b, mLowShelf.k0, mLowShelf.k1, mS.shelf);
    mS.shelf += n;
    b = sat(b * cur[kSmPreGain] * 256);
    const double d = ProcessClampedLowpass(SoftKneeClip(b), mDriveLowpass.k0, mDriveLowpass.k1, mS.lp);
    mS.lp += n;
    // One-sample register: the clip stage works on the previous sample's drive signal, so f lags d
    // by one sample.
    const double e = mS.reg;
    mS.reg = d + n;
    const double f = ProcessBiasedClipStage(e, n, cur);
    // Crossfade -1 leaves f / 2 and 0 leaves d / 2; values in between blend the two.
    const double d2 = sat(((d - f) * cur[kSmCrossfade] + d) * 0.5);
    mLastDrive = d;
    mLastCrossfade = d2;
    return d2;
}

// Tone stack, volume network, power section and the output clip, with the smoothed values
// cur of the same sample.
QpnTubelineClean::Carry QpnTubelineClean::ProcessPowerSection(double d2, double n, const double* cur) {
    const double h = ProcessToneStack(d2, n, cur);

    const FirstOrderSection vol{cur[kSmVol0], cur[kSmVol1], cur[kSmVol2]};
    double l = ProcessFirstOrderSection(h * cur[kSmNetGain], vol, mS.vol);
    mS.vol += n;
    l = ProcessClampedLowpass(l, mPowerLowpass.k0, mPowerLowpass.k1, mS.plp);
    mS.plp += n;
    l = ProcessClampedHighpass(l, mPowerHighpass, mS.php);
    mS.php += n;
    l = sat(l * kPowerGain * 256);  // a gain of 100

    double m = ProcessClampedHighpass(
        ProcessClampedHighpass(SoftKneeClipHalf(l), mOutHighpass1, mS.o1), mOutHighpass2, mS.o2);
    mS.o1 += n, mS.o2 += n;
    m = sat(m * kOutputGain * 256);  // a gain of 26.5
    // Rounds the top of the wave: at |m| = 1, a is 0.25 and 0.03125 is taken off, leaving 0.96875,
    // where the slope reaches zero.
    const double a = unit((std::fabs(m) - 0.9375) * 4);
    m = m - sign(m) * a * a / 2;
    m = sat(m * cur[kSmOutput] * 0.25);
    // The chorus and mix settings travel with the sample, because ProcessBack runs in a later pass
    // of RunChunk and must see this sample's values.
    return {m, n, {cur[kSmDepth], cur[kSmCentre], cur[kSmModSmoothing], cur[kSmLfoRate]}, cur[kSmWet], cur[kSmDry]};
}

QpnTubelineClean::Carry QpnTubelineClean::ProcessFront(double x) {
    const double n = mNoise.Next();
    return ProcessPowerSection(ProcessDriveSection(x, n, mSm.current), n, mSm.current);
}

// The drive section over the chunk (smoothers stepped per sample into a row of their values
// while they move), then the power section, then the cabinet and chorus.
void QpnTubelineClean::RunChunk(const double* x, double* y, double* e, int32_t n) {
    // Three passes match the per-sample path because the sections keep separate states and noise
    // is drawn once per sample, in the same order. The array holds kChunk entries, so n must not
    // exceed that.
    Carry c[kChunk];
    SmootherPlan<kSmootherCount> plan;
    const bool moving = StartSmoothing(plan);
    for (int32_t i = 0; i < n; ++i) {
        const double* cur = mSm.current;
        if (moving) {
            StepSmoothersInto(mSm, plan, mRows[i]);
            cur = mRows[i];
        }
        c[i].n = mNoise.Next();
        c[i].x = ProcessDriveSection(x[i], c[i].n, cur);
        e[i] = cur[kSmBypass];
    }
    // The test on n avoids reading a row before the first when the chunk is empty.
    if (moving && n > 0) FinishSmootherRows(mSm, mRows[n - 1]);
    FinishSmoothing(moving);
    // c[i].x holds the drive output until this pass replaces the whole entry with the power
    // section's Carry. While smoothers move, the sample's own row is needed, the same one its
    // drive pass used.
    for (int32_t i = 0; i < n; ++i) c[i] = ProcessPowerSection(c[i].x, c[i].n, moving ? mRows[i] : mSm.current);
    for (int32_t i = 0; i < n; ++i) y[i] = ProcessBack(c[i]);
}

// The cabinet, the chorus or vibrato and the dry and wet mix.
double QpnTubelineClean::ProcessBack(const Carry& c) {
    const double t = ProcessCabinet(c.x, c.n);
    const double v = ProcessChorusStage(t, c.n, c.chorus);
    const double y = sat((v * c.wet + t * c.dry) * 16);
    // Both delay lines advance once per sample, after all their reads and writes.
    // ProcessChorusStage writes at index 0 without stepping, so a second call before this would
    // overwrite the same sample.
    StepDelay(mCabinetLine);
    StepDelay(mChorusLine);
    return y;
}

}  // namespace ampsim
