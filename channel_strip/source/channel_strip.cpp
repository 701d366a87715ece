/*
 * Turns stored parameter steps into compressed and equalised audio, block by block. Setters write
 * atomic steps, and band settings also go into one packed word per band. Both process entries call
 * SyncParameters first, which converts the steps into the mBlock snapshot and new filter targets,
 * and RunLoop then works from that snapshot while its smoothers glide towards it. The threshold,
 * slope, knee and band design functions serve both the audio path and the graph queries, so a
 * drawn curve follows the same formulas as the sound. A sample rate has to be stored before
 * Reinitialize, which rebuilds everything that depends on it.
 */
#include "channel_strip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chstrip_meter.h"
#include "chstrip_tables.h"
#include "old/zoldeffect.h"
#include "wmq/dsp/dsp_guards.h"

namespace chstrip {
namespace {

// Fixed extra distance per sample in Smooth; it lets an exponential approach land exactly on its
// target.
constexpr double kSnap = 1.2e-7;
// Lowest level the detector is given, in log10 units relative to the threshold: -1.5 is 30 dB
// below it.
constexpr double kDetectorFloor = -1.5;
// Subtracted from the detector's quadratic step; attackB is derived from it so that the step is
// zero when the level is already right.
constexpr double kDetectorBias = 1.8e-4;

// std::fmax and std::fmin inline (the library calls cost more than the per-sample work around
// them): a NaN gives the other value, a tie the first. The C libraries differ on a tie of +0
// and -0 (glibc answers the second) and on two NaNs; no result here depends on either.
inline double MaxOf(double a, double b) { return b > a || a != a ? b : a; }
inline double MinOf(double a, double b) { return b < a || a != a ? b : a; }
constexpr double kSideChainHighPassHz = 10.0;
// Share of the sample rate that a graph query may reach, which stays below half the rate: 21168 Hz
// at 44100.
constexpr double kEqQueryLimit = 0.48;
constexpr int32_t kGainShift = 8;
constexpr int32_t kQShift = 17;
constexpr uint32_t kFieldMask = 0xFF;
// Nine bits, because gain steps run to 360 and eight bits end at 255; the Q field therefore starts
// at bit 17 and not 16.
constexpr uint32_t kGainMask = 0x1FF;

// Indexed by ChStripParameter, so the order must follow the enum. FindNearestStep repeats the
// table-based limits and has to change together with these.
constexpr std::array<StepRange, kParameterCount> kRanges = {{
    {0, 200}, {57, 283}, {24, 300}, {0, 120}, {0, 2}, {0, 200}, {0, 200},
    {4, 124}, {0, 360}, {0, 60}, {60, 124}, {0, 360}, {4, 124}, {0, 360}, {0, 60},
    {4, 72}, {0, 360}, {0, 360}, {0, 1}, {0, 1}, {0, 120}, {0, 1}}};

// Steps of 0.1 dB around a centre of 180: 0 gives -18 dB, 180 gives 0 dB and 360 gives +18 dB.
double GainDb(int32_t step) {
    return 0.1 * step - 18;
}

// Share of the level above the threshold that is taken away: a ratio of 1 gives 0, a ratio of 4
// gives 0.75.
double Slope(int32_t ratioStep) {
    return 1 - 1 / TableValue(kRatioTable, ratioStep);
}

// Gives back part of the reduction a 0 dB signal would get; step 200 is all of it. A threshold of
// -20 dB, a slope of 0.75 and step 100 give 20 * 0.75 * 0.5 = 7.5 dB, a factor of about 2.37.
double MakeupTarget(double thr, double slope, int32_t makeupStep) {
    return std::pow(10.0, -thr * slope * (0.005 * makeupStep) / 20);
}

// Amounts to one over the time in samples: 10 ms at 48000 Hz gives 1/480. The limit of 1 covers
// times shorter than one sample.
double TimeCoefficient(double ms, double fs) {
    const double at44 = 1 / (ms * 0.001 * 44100);
    return std::fmin(1.0, at44 * 44100 / fs);
}

// Gain of the knee for a level b (log10 units over the threshold) and slope s.
double KneeGain(double b, double s, int32_t knee) {
    // The quadratic pieces meet the straight line at the upper edge of the knee: for the middle
    // knee at b = 0.5 both exponents are -0.5 * s, and for the soft knee at 1.3 both are close to
    // -1.3 * s. Changing an edge without its factor would make the gain jump. One unit of b is 20
    // dB, so the knees reach 10 and 26 dB to either side.
    switch (knee) {
    case kKneeSoft:
        if (b > 1.3) return std::pow(10.0, -s * b);
        if (b > -1.3) return std::pow(10.0, -0.19231 * s * (b + 1.3) * (b + 1.3));
        return 1.0;
    case kKneeMiddle:
        if (b > 0.5) return std::pow(10.0, -s * b);
        if (b > -0.5) return std::pow(10.0, -0.5 * s * (b + 0.5) * (b + 0.5));
        return 1.0;
    default:
        return b > 0 ? std::pow(10.0, -s * b) : 1.0;
    }
}

// First step in lo..hi whose value equals `value`, else the first nearest one.
int32_t NearestInRange(const double* table, int32_t lo, int32_t hi, double value) {
    for (int32_t i = lo; i <= hi; ++i)
        if (table[i] == value) return i;
    int32_t best = lo;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int32_t i = lo; i <= hi; ++i) {
        const double d = std::fabs(table[i] - value);
        // Strictly less keeps the earlier step on a tie. A NaN or infinite value never passes this
        // test, so the result is then lo.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

template <std::size_t N>
int32_t NearestInTable(const std::array<double, N>& table, int32_t lo, int32_t hi, double value) {
    // The limits are cut to the table's own size, so a parameter range longer than its table
    // cannot read past the end.
    static_assert(N > 0);
    return NearestInRange(table.data(), std::max(lo, 0), std::min(hi, int32_t(N) - 1), value);
}

}  // namespace

// An unknown id gets the range 0..0, which makes ClampStep answer 0 for it.
StepRange ParameterRange(int32_t id) {
    if (id < 0 || id >= kParameterCount) return {0, 0};
    return kRanges[std::size_t(id)];
}

int32_t ClampStep(int32_t id, float value) {
    const StepRange r = ParameterRange(id);
    if (std::isnan(value)) return r.min;
    // The limits are tested as doubles before the cast, because converting an infinite or huge
    // value to int32_t is undefined. For High F, 44.9 becomes 44 and then the minimum, 60.
    const double t = std::trunc(double(value));
    if (t <= r.min) return r.min;
    if (t >= r.max) return r.max;
    return int32_t(t);
}

double ThresholdDb(int32_t driveStep, int32_t offsetStep) {
    const double d = -0.2 * driveStep;
    const double o = 0.2 * offsetStep - 20;
    double t = d + o;
    // With little drive a negative offset comes in gradually, so zero drive keeps the threshold at
    // 0 dB whatever the offset. Drive step 10 with offset step 0 gives d = -2 and o = -20, hence
    // -2 * -22 / -6.2, about -7.1 dB. At d = -6.2 the formula equals d + o, so the two pieces join
    // without a jump.
    if (o < 0 && d >= -6.2) t = d * (d + o) / -6.2;
    return std::clamp(t, -54.0, 0.0);
}

// Dividing by 20 turns dB into the log10 units KneeGain expects. With a hard knee, a threshold of
// -20 and a slope of 0.75, an input of -10 dB gives b = 0.5, a gain of -7.5 dB and an output of
// -17.5 dB. A threshold of 0 forces the hard knee, as SyncParameters does for the audio.
double CompressorCurveDb(double x, double thr, double slope, int32_t knee) {
    const double b = std::fmax(-30.0, x - thr) / 20;
    const double c = KneeGain(b, slope, thr == 0 ? kKneeHard : knee);
    return 20 * std::log10(c) + x;
}

// Ids without a value table answer 0, which callers cannot tell from a real step 0.
int32_t FindNearestStep(int32_t id, double value) {
    switch (id) {
    case kAttack: return NearestInTable(kAttackMs, 57, 283, value);
    case kRelease: return NearestInTable(kReleaseMs, 24, 300, value);
    case kRatio: return NearestInTable(kRatioTable, 0, 120, value);
    case kSideChainF:
    case kMidF: return NearestInTable(kFrequency, 4, 124, value);
    case kHighF: return NearestInTable(kFrequency, 60, 124, value);
    case kLowF: return NearestInTable(kFrequency, 4, 72, value);
    case kSideChainG:
    case kHighG:
    case kMidG:
    case kLowG:
    case kTotalGain: return NearestInTable(kGain, 0, 360, value);
    case kSideChainQ:
    case kMidQ: return NearestInTable(kQ, 0, 60, value);
    default: return 0;
    }
}

int32_t ValueToStep(int32_t id, double value) {
    // Twenty steps per unit, truncated, so 3.17 gives step 63. The limit comes before the cast to
    // keep huge values convertible, and NaN fails the comparison and gives 0.
    if (id == kDrive) return value > 0 ? int32_t(std::fmin(200.0, value * 20)) : 0;
    // A ratio above 500 becomes a finite number first, because an infinite one would make the
    // search fall back to the lowest step.
    if (id == kRatio && value > 500) value = 3000;
    if (id == kAttack || id == kRelease || id == kRatio || (id >= kSideChainF && id <= kTotalGain))
        return FindNearestStep(id, value);
    return 0;
}

// --- Channel_StripT ---------------------------------------------------------------------------

template <bool kStereo>
Channel_StripT<kStereo>::Channel_StripT(ZEffect* effect) : ZOldPluginCore(effect) {
    // In enum order and stored directly, so ClampStep does not touch these values. Gain steps of
    // 180 are 0 dB, and the threshold offset of 100 adds 0 dB.
    const int32_t init[kParameterCount] = {0, 221, 164, 120, kKneeMiddle, 100, 100,
                                           44, 180, 12, 44, 180, 44, 180, 12, 32, 180,
                                           180, 0, 0, 0, 0};
    for (int32_t i = 0; i < kParameterCount; ++i) StoreStep(i, init[i]);
    // Constructed high band at 200 Hz lies below the High F range; the word holds it as given.
    mBandWords[kLowBand].store(32u | 180u << kGainShift);
    mBandWords[kMidBand].store(44u | 180u << kGainShift | 12u << kQShift);
    mBandWords[kHighBand].store(44u | 180u << kGainShift);
    mBandWords[kSideChainBand].store(44u | 180u << kGainShift | 12u << kQShift);
    // Comes last because it designs the filters from the steps and band words stored above.
    Reinitialize();
}

template <bool kStereo>
Channel_StripT<kStereo>::~Channel_StripT() = default;

// Replaces one field of a band word and keeps the others. The exchange loop is needed because two
// threads may change different fields of the same band at once, and a plain load and store could
// lose one change. The step is not masked here, so it must already be within its range or it would
// spill into the next field.
template <bool kStereo>
void Channel_StripT<kStereo>::StoreBandField(int32_t kind, int32_t shift, int32_t step) {
    const uint32_t mask = (shift == kGainShift ? kGainMask : kFieldMask) << shift;
    std::atomic<uint32_t>& word = mBandWords[std::size_t(kind)];
    uint32_t old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, (old & ~mask) | (uint32_t(step) << shift),
                                       std::memory_order_release, std::memory_order_relaxed)) {
    }
}

template <bool kStereo>
void Channel_StripT<kStereo>::DoSetParameter(int32_t index, float plainValue) {
    if (index < 0 || index >= kParameterCount || index == kMorph) return;
    // Tested against zero and not truncated, so 0.5 switches the bypass on, where ClampStep would
    // make it 0.
    if (index == kBypass) {
        StoreStep(index, plainValue != 0 ? 1 : 0);
        return;
    }
    const int32_t v = ClampStep(index, plainValue);
    StoreStep(index, v);
    // Band settings are kept twice: the step answers GetStep, while the packed word is what the
    // filter design reads. Leaving out a case here would change the displayed value but not the
    // sound.
    switch (index) {
    case kSideChainF: StoreBandField(kSideChainBand, 0, v); break;
    case kSideChainG: StoreBandField(kSideChainBand, kGainShift, v); break;
    case kSideChainQ: StoreBandField(kSideChainBand, kQShift, v); break;
    case kHighF: StoreBandField(kHighBand, 0, v); break;
    case kHighG: StoreBandField(kHighBand, kGainShift, v); break;
    case kMidF: StoreBandField(kMidBand, 0, v); break;
    case kMidG: StoreBandField(kMidBand, kGainShift, v); break;
    case kMidQ: StoreBandField(kMidBand, kQShift, v); break;
    case kLowF: StoreBandField(kLowBand, 0, v); break;
    case kLowG: StoreBandField(kLowBand, kGainShift, v); break;
    default: break;
    }
}

// Touches no audio-thread state and takes the rate as an argument, so GetEqResponse can call it
// from another thread. The shelves ignore Q, so their words may leave that field at zero.
template <bool kStereo>
ChStripCoefficients Channel_StripT<kStereo>::DesignFromWord(int32_t kind, uint32_t word, double fs) const {
    const double f = TableValue(kFrequency, int32_t(word & kFieldMask));
    const double g = GainDb(int32_t((word >> kGainShift) & kGainMask));
    const double q = TableValue(kQ, int32_t((word >> kQShift) & kFieldMask));
    switch (kind) {
    case kLowBand: return DesignLowShelfCoefficients(fs, f, g, kShelfD, kDesignE);
    case kHighBand: return DesignHighShelfCoefficients(fs, f, g, kShelfD, kDesignE);
    default: return DesignPeakingCoefficients(fs, f, g, q, kPeakD, kDesignE);
    }
}

// Takes the block's snapshot. With force set the bands are redesigned even if their words are
// unchanged, which a new sample rate needs.
template <bool kStereo>
void Channel_StripT<kStereo>::SyncParameters(bool force) {
    for (int32_t kind = 0; kind < kBandKinds; ++kind) {
        const uint32_t word = mBandWords[std::size_t(kind)].load(std::memory_order_acquire);
        // Filter design is costly next to this comparison, so a band whose settings stayed the
        // same keeps its current target.
        if (!force && word == mAppliedWord[std::size_t(kind)]) continue;
        mAppliedWord[std::size_t(kind)] = word;
        const ChStripCoefficients c = DesignFromWord(kind, word, mFs);
        for (int32_t ch = 0; ch < 2; ++ch) {
            if (kind == kSideChainBand) mSideChain[std::size_t(ch)].SetTarget(c);
            else mEq[std::size_t(ch)][std::size_t(kind)].SetTarget(c);
        }
    }
    const double thr = ThresholdDb(GetStep(kDrive), GetStep(kThresholdOffset));
    mBlock.thrGain = std::pow(10.0, thr / 20);
    // At a threshold of 0 dB a soft knee would already reduce signals from 26 dB below full scale,
    // so the hard knee takes over and leaves everything up to 0 dB alone.
    mBlock.knee = thr == 0 ? kKneeHard : GetStep(kKnee);
    mBlock.slope = Slope(GetStep(kRatio));
    mBlock.makeupTarget = MakeupTarget(thr, mBlock.slope, GetStep(kMakeupAmount));
    mBlock.totalTarget = std::pow(10.0, GainDb(GetStep(kTotalGain)) / 20);
    // The effect stores Bypass first and the section bypasses after it, from the UI thread
    // too: reading the sections first means a block that sees them switched on by Bypass also
    // sees that Bypass, and so never drops the sections while the mix is wet.
    const bool eqBypass = mSteps[kEqualizerBypass].load(std::memory_order_acquire) != 0;
    const bool compBypass = mSteps[kCompressorBypass].load(std::memory_order_acquire) != 0;
    mBlock.bypassTarget = mSteps[kBypass].load(std::memory_order_acquire) != 0 ? 1.0 : 0.0;
    // Bypass off while a section bypass still reads on may be a block between the effect's
    // stores (Bypass first, the sections after it): the dry mix holds for one block, so the
    // sections are current before the fade to wet starts.
    const bool leavingDry = mBlock.bypassTarget == 0.0 && mMix >= 1.0;
    // The flag limits the hold to a single block. Without it, a section bypass that is meant to
    // stay on would keep the strip dry for good after the overall bypass is released.
    if (leavingDry && (eqBypass || compBypass) && !mHeldDry) {
        mBlock.bypassTarget = 1.0;
        mHeldDry = true;
    } else {
        mHeldDry = false;
    }
    // While the overall bypass fades to dry the sections keep running: their bypass takes
    // effect once the mix is dry, and leaving the bypass brings them back before the mix
    // moves towards the wet signal.
    if (mBlock.bypassTarget == 0.0 || mMix >= 1.0) ApplySectionBypasses(eqBypass, compBypass);
    mBlock.attack = TimeCoefficient(TableValue(kAttackMs, GetStep(kAttack)), mFs);
    mBlock.release = TimeCoefficient(TableValue(kReleaseMs, GetStep(kRelease)), mFs);
    mBlock.attackA = 6.25 * mBlock.attack;
    // Chosen so that attackA * attackB * attackB equals the bias. An attack of 0.01 gives A =
    // 0.0625 and B = about 0.0537.
    mBlock.attackB = std::sqrt(kDetectorBias / mBlock.attackA);
}

// When the caller skips this, the snapshot keeps the section bypasses of an earlier block, which
// is how the sections go on running during a fade to dry.
template <bool kStereo>
void Channel_StripT<kStereo>::ApplySectionBypasses(bool eqBypass, bool compBypass) {
    mBlock.eqBypass = eqBypass;
    mBlock.compBypass = compBypass;
}

// Every input sample reaches an output detector through the dry share of the mix (at a mix
// of 0 too: 0 times a non-finite value is NaN), and the detectors' smoothing filters keep a
// non-finite value for good, as the compressor's level and its meter detector keep one that
// overflowed. A second channel through the mono build has no detector but ends in its last
// band. These few states therefore tell whether anything went non-finite.
template <bool kStereo>
bool Channel_StripT<kStereo>::IsStateFinite() const {
    bool finite = wmq::NonFiniteProbe(mLevel) == 0.0 && mGainReductionDetector.IsStateFinite();
    for (const wmq::ZLevelDetector& d : mOutputDetectors) finite = finite && d.IsStateFinite();
    if constexpr (!kStereo) finite = finite && mEq[1][kHighBand].IsStateFinite();
    return finite;
}

// The smoothed makeup, total gain, slope and mix are left alone, so clearing does not restart a
// fade.
template <bool kStereo>
void Channel_StripT<kStereo>::ClearStates() {
    mLevel = kDetectorFloor;
    mGain = 1;
    mCompressed = {};
    for (wmq::ZFilterCascade& hp : mHighPass) hp.ClearState();
    for (ChStripEqBand& b : mSideChain) b.ClearState();
    for (auto& chain : mEq)
        for (ChStripEqBand& b : chain) b.ClearState();
    mGainReductionDetector.Reset();
    for (wmq::ZLevelDetector& d : mOutputDetectors) d.Reset();
}

template <bool kStereo>
void Channel_StripT<kStereo>::DoSetSampleRate(double rate) {
    // A rate that is not usable (NaN, 0, negative, huge) keeps the last usable one.
    if (!wmq::IsUsableSampleRate(rate)) return;
    // Must precede Reinitialize, which takes its rate from here.
    mSampleRate.store(rate, std::memory_order_relaxed);
    mGainReductionDetector.SetSampleRate(rate);
    for (wmq::ZLevelDetector& d : mOutputDetectors) d.SetSampleRate(rate);
    Reinitialize();
}

template <bool kStereo>
void Channel_StripT<kStereo>::Reinitialize() {
    mFs = mSampleRate.load(std::memory_order_relaxed);
    for (wmq::ZFilterCascade& hp : mHighPass) hp.DesignButterworthHighPass(1, kSideChainHighPassHz, mFs);
    // One-pole coefficient for a time constant of 10 ms: at 44100 Hz that is 1 - exp(-1/441),
    // about 0.00227 per sample.
    mK = 1 - std::exp(-1 / mFs / kSmoothingSeconds);
    // Forced, because the band words are the same as before while their coefficients depend on the
    // new mFs.
    SyncParameters(true);
    for (ChStripEqBand& b : mSideChain) b.SetSampleRate(mFs);
    for (auto& chain : mEq)
        for (ChStripEqBand& b : chain) b.SetSampleRate(mFs);
}

// Clears only the metering: the detectors and the values shown. Filter memories, compressor level
// and smoothed gains carry on.
template <bool kStereo>
void Channel_StripT<kStereo>::Reset() {
    mGainReductionDetector.Reset();
    for (wmq::ZLevelDetector& d : mOutputDetectors) d.Reset();
    if (mAudioEffect && mAudioEffect->GetVuBuffer())
        for (int32_t ch = 0; ch < kMeterChannels; ++ch) mAudioEffect->SetVuValue(ch, 0.0f);
}

template <bool kStereo>
uint32_t Channel_StripT<kStereo>::GetTailSamples() {
    return uint32_t(GetSampleRate() * kTailSeconds);
}

template <bool kStereo>
double Channel_StripT<kStereo>::GetThresholdDb() const {
    return ThresholdDb(GetStep(kDrive), GetStep(kThresholdOffset));
}

// Computed from the current steps and not from mBlock, which belongs to the audio thread.
template <bool kStereo>
double Channel_StripT<kStereo>::GetCompressorCurveDb(double x) const {
    return CompressorCurveDb(x, GetThresholdDb(), Slope(GetStep(kRatio)), GetStep(kKnee));
}

// Bands 1 to 3 give a single response, any other number the whole equaliser. The bands run in
// series, so their gains multiply and their dB values add.
template <bool kStereo>
double Channel_StripT<kStereo>::GetEqResponse(double frequency, int16_t band) const {
    const double fs = GetSampleRate();
    const double f = std::fmin(frequency, kEqQueryLimit * fs);
    auto response = [&](int32_t kind) {
        const uint32_t word = mBandWords[std::size_t(kind)].load(std::memory_order_acquire);
        return MagnitudeDb(DesignFromWord(kind, word, fs), f, fs);
    };
    switch (band) {
    case 1: return response(kLowBand);
    case 2: return response(kMidBand);
    case 3: return response(kHighBand);
    default: return response(kLowBand) + response(kMidBand) + response(kHighBand);
    }
}

// Frequencies come back in table units, gains in dB. The -1.0 for other ids is also what gain step
// 170 gives, so a caller has to check the id and not the result.
template <bool kStereo>
double Channel_StripT<kStereo>::GetEqParameterValue(int32_t id) const {
    switch (id) {
    case kHighF:
    case kMidF:
    case kLowF: return TableValue(kFrequency, GetStep(id));
    case kHighG:
    case kMidG:
    case kLowG: return GainDb(GetStep(id));
    case kMidQ: return TableValue(kQ, GetStep(id));
    default: return -1.0;
    }
}

// Bands count from 1 here, while the words start at kLowBand = 0. The value comes from the packed
// word, so it matches what the filter design uses.
template <bool kStereo>
double Channel_StripT<kStereo>::GetBandFrequency(int32_t band) const {
    if (band < 1 || band > 3) return -1.0;
    const uint32_t word = mBandWords[std::size_t(band - 1)].load(std::memory_order_acquire);
    return TableValue(kFrequency, int32_t(word & kFieldMask));
}

template <bool kStereo>
double Channel_StripT<kStereo>::GetBandGain(int32_t band) const {
    if (band < 1 || band > 3) return -1.0;
    const uint32_t word = mBandWords[std::size_t(band - 1)].load(std::memory_order_acquire);
    return GainDb(int32_t((word >> kGainShift) & kGainMask));
}

// Moves a fraction mK of the distance plus kSnap, and the limit stops it at the target. From
// 0.9999999 towards 1 the fraction alone adds about 2e-10, but with kSnap the step passes 1 and
// the result is exactly 1. SyncParameters relies on that when it tests mMix >= 1.0.
template <bool kStereo>
double Channel_StripT<kStereo>::Smooth(double target, double current) const {
    const double d = (target - current) * mK;
    if (d > 0) return MinOf(target, current + d + kSnap);
    return MaxOf(target, current + d - kSnap);
}

// Linear congruential noise of at most about 1.6e-12, far below audibility, which keeps the
// filters from running on long stretches of exact zeros. The unsigned overflow wraps by
// definition. From seed 1 the first r is 41. The fixed seed gives each new instance the same
// sequence.
template <bool kStereo>
double Channel_StripT<kStereo>::Dither() {
    mNoiseSeed = mNoiseSeed * 214013u + 2531011u;
    const int32_t r = int32_t((mNoiseSeed >> 16) & 0x7FFF);
    return (r - 16384) * 1e-16;
}

template <bool kStereo>
double Channel_StripT<kStereo>::ComputeGain(double s0, double s1) {
    double e = std::fabs(s0);
    // Linked detection: the louder channel sets one gain for both, so the stereo image does not
    // shift.
    if constexpr (kStereo) e = MaxOf(e, std::fabs(s1));
    else (void)s1;
    // Makes the level relative to the threshold: 0.5 against a thrGain of 0.1 is 5, or about 0.7
    // in log10 units. Anything below 0.0316, which is 10 to the power of -1.5, takes the floor, so
    // silence never reaches log10.
    e /= mBlock.thrGain;
    const double lv = e >= 0.0316 ? std::log10(e) : kDetectorFloor;
    const double a = mBlock.attackA;
    const double b = mBlock.attackB;
    const double diff = lv - mLevel;
    double step;
    if (diff > 0) {
        // The rise grows with the square of the distance, so large jumps are caught faster. With A
        // = 0.0625, B = 0.0537 and a distance of 0.5 the step is about 0.019. The cap at 0.925 of
        // the distance keeps very short attacks from overshooting.
        const double t = MaxOf(0.0, b + diff);
        step = a * t * t - kDetectorBias;
        if (step > 0) step = MinOf(step, 0.925 * diff);
    } else {
        const double t = MaxOf(0.0, b + diff / 8);
        step = 8 * (a * t * t - kDetectorBias);
        // Both candidates are falls, and the larger one is the slower, so the release time sets
        // the greatest speed. A release of 100 ms at 48000 Hz allows 0.4/4800 per sample, which is
        // 80 dB per second.
        step = MaxOf(step, -0.4 * mBlock.release);
    }
    mLevel += step;
    mSlope = Smooth(mBlock.slope, mSlope);
    mGain = KneeGain(mLevel, mSlope, mBlock.knee);
    return mGain;
}

// c is the index of the last channel, 0 or 1, and the channel pointers up to it must not be null.
// A chunk's input is copied before any of its output is written, so input and output may share a
// buffer.
template <bool kStereo>
template <typename T>
void Channel_StripT<kStereo>::RunLoop(T** inputs, T** outputs, int32_t count, int32_t c, bool meters) {
    mGainReductionDetector.StartBlock(count);
    for (wmq::ZLevelDetector& d : mOutputDetectors) d.StartBlock(count);
    T* in0 = inputs[0];
    T* out0 = outputs[0];
    T* in1 = c == 1 ? inputs[1] : nullptr;
    T* out1 = c == 1 ? outputs[1] : nullptr;
    // Each chunk runs in stages, every filter over the whole chunk with its state in locals:
    // input and side chain, the compressor's gain and total gain, the equaliser bands, the
    // mix, then the meters, two detectors per loop.
    constexpr int32_t kChunk = 64;
    double x0[kChunk], x1[kChunk], s0[kChunk], s1[kChunk], y0[kChunk], y1[kChunk];
    double reduction[kChunk], level0[kChunk], level1[kChunk];
    for (int32_t at = 0; at < count; at += kChunk) {
        // The last chunk takes what is left: 150 samples run as 64, 64 and 22.
        const int32_t n = count - at < kChunk ? count - at : kChunk;
        for (int32_t j = 0; j < n; ++j) {
            // One noise value serves both channels, so identical channels stay identical.
            const double noise = Dither();
            x0[j] = double(wmq::CeiledInput(in0[at + j])) + noise;
            x1[j] = c == 1 ? double(wmq::CeiledInput(in1[at + j])) + noise : 0.0;
        }
        // Total gain still applies without the compressor, and a reduction of 1 lets the meter
        // return to rest. The detector level and the makeup stay where they were.
        if (mBlock.compBypass) {
            for (int32_t j = 0; j < n; ++j) {
                reduction[j] = 1.0;
                mTotal = Smooth(mBlock.totalTarget, mTotal);
                y0[j] = x0[j] * mTotal;
                y1[j] = x1[j] * mTotal;
            }
        } else {
            // The side-chain filters work on a copy, so they shape what the detector hears and not
            // the signal itself.
            std::copy(x0, x0 + n, s0);
            mHighPass[0].ProcessBlock(s0, n);
            mSideChain[0].ProcessBlock(s0, n);
            if constexpr (kStereo) {
                std::copy(x1, x1 + n, s1);
                mHighPass[1].ProcessBlock(s1, n);
                mSideChain[1].ProcessBlock(s1, n);
            }
            for (int32_t j = 0; j < n; ++j) {
                mMakeup = Smooth(mBlock.makeupTarget, mMakeup);
                const double g = ComputeGain(s0[j], kStereo ? s1[j] : 0.0);
                // Stored as a reciprocal because the meter detector follows peaks: a gain of 0.5
                // becomes 2, so the deepest reduction is the highest peak. It is inverted again
                // before display.
                reduction[j] = 1 / g;
                mCompressed[0] = g * x0[j];
                mCompressed[1] = g * x1[j];
                mTotal = Smooth(mBlock.totalTarget, mTotal);
                y0[j] = mMakeup * g * x0[j] * mTotal;
                y1[j] = mMakeup * g * x1[j] * mTotal;
            }
        }
        if (!mBlock.eqBypass) {
            for (ChStripEqBand& b : mEq[0]) b.ProcessBlock(y0, n);
            if (c == 1)
                for (ChStripEqBand& b : mEq[1]) b.ProcessBlock(y1, n);
        }
        for (int32_t j = 0; j < n; ++j) {
            mMix = Smooth(mBlock.bypassTarget, mMix);
            // A mix of 1 is fully dry, 0 fully processed.
            const double o0 = mMix * x0[j] + (1 - mMix) * y0[j];
            out0[at + j] = wmq::FiniteSample<T>(o0);
            // Keeps the raw value and not the repaired output sample, so a non-finite result
            // reaches the detectors, where IsStateFinite can find it.
            level0[j] = o0;
            if (c == 1) {
                const double o1 = mMix * x1[j] + (1 - mMix) * y1[j];
                out1[at + j] = wmq::FiniteSample<T>(o1);
                level1[j] = o1;
            }
        }
        // Both branches are compiled in either build, and back() names an existing detector even
        // when there is only one. The mono build given two channels meters the first alone.
        if (kStereo && c == 1) {
            wmq::ZLevelDetector::AnalyzeBlockPair(mOutputDetectors[0], level0, mOutputDetectors.back(), level1, n);
            mGainReductionDetector.AnalyzeBlock(reduction, n);
        } else {
            wmq::ZLevelDetector::AnalyzeBlockPair(mGainReductionDetector, reduction, mOutputDetectors[0], level0, n);
        }
    }
    // Inputs are read finite, but a state can still overflow (a huge input through a
    // boosting band) and would stay non-finite for good: the block that produced it clears
    // the states, so the next block starts clean.
    if (!IsStateFinite()) ClearStates();
    if (!meters || !mAudioEffect || !mAudioEffect->GetVuBuffer()) return;
    const double egr = mGainReductionDetector.mPeakEnvelope;
    // An envelope of zero has seen no reduction yet, so it counts as a gain of 1.
    const double inv = egr > 0 ? 1 / egr : 1.0;
    mAudioEffect->PutVuValue(0, float(1 - GainReductionToMeterStep(std::fmin(1.0, std::fmax(0.0, inv)))));
    mAudioEffect->PutVuValue(1, float(LevelToMeterStep(mOutputDetectors[0].mPeakEnvelope)));
    if constexpr (kStereo) mAudioEffect->PutVuValue(2, float(LevelToMeterStep(mOutputDetectors[1].mPeakEnvelope)));
}

template <bool kStereo>
int32_t Channel_StripT<kStereo>::Process(WMQ_ProcessData& data) {
    if (data.symbolicSampleSize != kWMQ_Sample32 && data.symbolicSampleSize != kWMQ_Sample64) return 999;
    // Parameter changes and the snapshot come before the checks for audio, so a block without
    // samples or buffers still takes new settings.
    if (data.applyChanges && data.parameterChanges) ApplyParameterChanges(data.parameterChanges);
    SyncParameters(false);
    const int32_t channels = std::min(std::min(data.numInputs, data.numOutputs), 2);
    if (channels < 1 || data.numSamples <= 0 || !data.inputs || !data.outputs) return 0;
    const int32_t c = channels - 1;
    if (data.symbolicSampleSize == kWMQ_Sample32) {
        // A missing channel pointer ends the call with the outputs untouched.
        for (int32_t ch = 0; ch <= c; ++ch)
            if (!data.inputs[ch] || !data.outputs[ch]) return 0;
        RunLoop(data.inputs, data.outputs, data.numSamples, c, true);
    } else {
        for (int32_t ch = 0; ch <= c; ++ch)
            if (!data.inputs64[ch] || !data.outputs64[ch]) return 0;
        RunLoop(data.inputs64, data.outputs64, data.numSamples, c, true);
    }
    // The output is not reported as silent, since filter tails and the added noise can sound on
    // after the input stops.
    data.silenceFlags = 0;
    return 0;
}

// Handles the first channel only and has no change list, so it uses the steps already stored.
template <bool kStereo>
void Channel_StripT<kStereo>::DoProcessReplacing(float** inputs, float** outputs, int32_t count) {
    SyncParameters(false);
    if (count <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0]) return;
    RunLoop(inputs, outputs, count, 0, true);
}

// The member bodies exist only here and the header declares these two instances extern, so both
// must be instantiated for other sources to link.
template class Channel_StripT<false>;
template class Channel_StripT<true>;

}  // namespace chstrip
