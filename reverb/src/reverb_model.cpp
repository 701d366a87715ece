/*
 * Computes the curves and handle positions that show a reverb's settings over time and frequency.
 * The outer model clamps parameter indices, designs the filters and shelves, and feeds the decay
 * model of the current type. That decay model holds a reference envelope in dB, one entry per
 * millisecond, and stretches its time axis instead of recomputing it. The shelf gains at three
 * frequencies act as decay time factors, which set the stretch for each band. Changes to time,
 * size, decay or band gain take effect on the envelope only after Update.
 */
#include "xhreverb/reverb_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "xhreverb/reverb_texts.h"

namespace xhreverb {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kDbPerNeper = 8.685889638;  // 20 / ln 10
// The order matches the band numbers in SetBandGain: 100 Hz, 1 kHz, 10 kHz.
constexpr double kBandFrequency[3] = {100.0, 1000.0, 10000.0};

// Each pair is a start amplitude and an exponential rate per sample. For example, 441 samples into
// the first segment the level is 21268 * exp(-441 * 8.585911e-5), about 20478.
constexpr DecaySegment kHallSegments[] = {
    {21268, -8.585911e-5}, {15086, -5.561609e-5}, {12077, -3.675003e-5}, {10426, -2.859895e-5},
    {9299, -9.654691e-5},  {6320, -1.023373e-4},  {4197, -7.413425e-5},  {3120, -1.41996e-4},
    {1768, -1.444703e-4},  {992, -3.194689e-5},   {873, -8.717215e-5},   {616, -3.38471e-5},
    {538, -6.976134e-5},   {407, -6.090552e-5},   {319, -2.296696e-5},   {291, -5.450054e-5},
    {234, -1.770651e-5},   {218, -8.159232e-6},   {211, -2.620852e-5},
};
constexpr DecaySegment kRoomSegments[] = {
    {24015, -2.44e-4}, {9051, -3.23e-4}, {2489, -3.2e-4}, {691, -3.24e-4}, {189, -3.18e-4},
};
constexpr DecaySegment kPlateSegments[] = {
    {19763, -9.93e-5}, {13284, -9.64e-5}, {9033, -7.37e-5}, {6726, -6.61e-5}, {5162, -8.21e-5},
    {3716, -7.45e-5},  {2757, -5.86e-5},  {2180, -5.95e-5}, {1717, -4.51e-5}, {1433, -6.58e-5},
    {1101, -5.76e-5},  {874, -4.96e-5},   {716, -5.45e-5},  {575, -4.87e-5},  {473, -6.03e-5},
    {371, -3.59e-5},   {321, -5.68e-5},   {255, -3.09e-5},  {225, -4.64e-5},  {186, -1.49e-5},
    {175, -1.62e-5},   {163, -3.74e-5},   {140, -2.2e-5},
};

// A ramp's length times its slope reaches the start of the first segment, 8199 * 2.593975 = 21268
// for the first entry, so the envelope has no jump where they join. Keep this when changing either
// table.
const DecayEnvelopeData kEnvelopes[3] = {
    {{8199, 2.593975}, kHallSegments, int16_t(std::size(kHallSegments)), 26, 51},
    {{2808, 8.55235}, kRoomSegments, int16_t(std::size(kRoomSegments)), 2, 26},
    {{1219, 16.212469}, kPlateSegments, int16_t(std::size(kPlateSegments)), 25, 0},
};

// An index from a computed value: truncated toward zero and clamped; a value that is not a
// number (a position at or before the initial delay) gives the lowest index.
int16_t IndexOf(double v, int lo, int hi) {
    if (!(v >= lo)) return int16_t(lo);
    if (v >= hi) return int16_t(hi);
    return int16_t(std::trunc(v));
}

float ClampFloat(double v, float lo, float hi) {
    // The negated comparison also catches a value that is not a number and turns it into the lower
    // limit.
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return float(v);
}

int16_t Clamp16(int32_t v, int16_t lo, int16_t hi) {
    return std::clamp(static_cast<int16_t>(v), lo, hi);
}

// Gain in dB of a ratio index: 20 log10(i / 10), -100 dB for none.
double RatioDb(int16_t i) {
    const double r = i * 0.1;
    return r > 0.0 ? 20.0 * std::log10(r) : -100.0;
}

}  // namespace

const DecayEnvelopeData& DecayEnvelopeOf(int16_t type) {
    return kEnvelopes[type == 1 ? 1 : type == 2 ? 2 : 0];
}

// The decay step is a logarithm: 63 steps together multiply the early share of the reverb time by
// 16. The type is normalized before the reference size and time are looked up with it.
CSReverbDecayModel::CSReverbDecayModel(int16_t type) : mDecayStep(float(std::log(16.0) / 63.0)) {
    const DecayEnvelopeData& d = DecayEnvelopeOf(type);
    mType = type == 1 || type == 2 ? type : 0;
    mRamp = &d.ramp;
    mSegments = d.segments;
    mSegmentCount = d.segmentCount;
    mSampleRate = kSampleRate;
    mRampLength = float(mRamp->samples / mSampleRate * 1000.0);
    mPointCount =
        int32_t(std::trunc((double(mSegmentCount) * kDecaySegmentSamples + mRamp->samples) / mSampleRate * 1000.0));
    mTable.assign(size_t(mPointCount), 0.0f);
    // Entry 0 is left out because its amplitude is 0, which has no finite level in dB.
    for (int32_t i = 1; i < mPointCount; ++i) {
        const int64_t e = int64_t(std::trunc(i * mSampleRate * 0.001));
        double amplitude;
        if (e < mRamp->samples) {
            amplitude = double(e) * mRamp->slope;
        } else {
            // The limit keeps the index inside the table; time past the last segment would
            // continue that segment's decay.
            const int64_t k = std::min<int64_t>((e - mRamp->samples) / kDecaySegmentSamples, mSegmentCount - 1);
            const DecaySegment& s = mSegments[k];
            amplitude = s.start * std::exp(double(e - mRamp->samples - k * kDecaySegmentSamples) * s.rate);
        }
        mTable[size_t(i)] = float(20.0 * std::log10(amplitude));
    }
    // Extends the line through the next two entries backwards. They stand for samples 44 and 88 of
    // the ramp, so entry 0 ends up about 6 dB below entry 1.
    mTable[0] = 2.0f * mTable[1] - mTable[2];
    // Converts the last rate from per sample to per millisecond. It is still in nepers;
    // EnvelopeValue turns it into dB.
    mTailSlope = float(mSegments[mSegmentCount - 1].rate * mSampleRate * 0.001);
    mReferenceIndex = d.referenceIndex;
    mReferenceSize = ReferenceRoomSize(mType);
    mReferenceDecay = d.referenceDecay;
    mReferenceTime = CalcReverbTime(mType, mReferenceSize, mReferenceIndex) * 1000.0f;
    mRampLengthCopy = mRampLength;
    mEarlyRatio = mRampLength / mReferenceTime;
}

void CSReverbDecayModel::SetBandGain(int32_t band, float gain) {
    switch (Band(band)) {
        case 0: mGain100 = gain; break;
        case 1: mGain1k = gain; break;
        default: mGain10k = gain; break;
    }
}

float CSReverbDecayModel::GetBandGain(int32_t band) const {
    switch (Band(band)) {
        case 0: return mGain100;
        case 1: return mGain1k;
        default: return mGain10k;
    }
}

float CSReverbDecayModel::ReverbTimeMs() const {
    return CalcReverbTime(mType, mRoomSize, mReverbTime) * 1000.0f;
}

// Derives the time mapping from the current settings. At the reference time, size and decay, with
// an early ratio below 0.4 and a band gain of 1, the scales come out as 1 and the offset as 0, so
// the table is read unstretched.
void CSReverbDecayModel::Update() {
    const double rt = ReverbTimeMs();
    const double g = std::exp(double(mDecay - mReferenceDecay) * mDecayStep);
    // The early part takes the share m of the reverb time. Sixteen decay steps above the reference
    // roughly double it. The cap of 0.4 also keeps the divisor 1 - m below well away from zero.
    const double m = std::min(0.4, g * mEarlyRatio);
    const double u = m * rt;
    mEarlyLength = float(u);
    const double l = (mReferenceTime / rt) * (1.0 - mEarlyRatio) / (1.0 - m);
    mEarlyScale = float(mRampLength / u);
    for (int32_t b = 0; b < 3; ++b) {
        mBandScale[b] = float(l / GetBandGain(b));
        // Chosen so that the late line gives mRampLength at x = u, just as the early line does;
        // the two halves then meet at the peak. A band gain of 0.5 doubles the scale, so the band
        // runs through the table twice as fast.
        mBandOffset[b] = float(mRampLength - u * mBandScale[b]);
    }
}

// Maps x, in milliseconds after the initial delay, to a table position s and returns the level
// there in dB. The early part is the same for the three bands.
float CSReverbDecayModel::EnvelopeValue(int32_t band, float x) const {
    const size_t b = Band(band);
    const double s = x <= mEarlyLength ? double(x) * mEarlyScale : double(x) * mBandScale[b] + mBandOffset[b];
    const int32_t n = mPointCount;
    // A band without gain maps every time to infinity or beyond any number: silence.
    if (std::isnan(s)) return -HUGE_VALF;
    // Past the table the last segment's slope goes on in a straight line in dB, which is about
    // -0.01 dB per millisecond for type 0.
    if (s > n) return float(mTable[size_t(n - 1)] + mTailSlope * kDbPerNeper * (s - n));
    if (s >= n - 1) return mTable[size_t(n - 1)];
    if (s <= 0.0) return mTable[0];
    const auto i = size_t(s);
    // Interpolates between neighbours: s = 10.25 takes entry 10 plus a quarter of the step to
    // entry 11. The checks above ensure that i + 1 exists.
    const double f = s - double(i);
    return float(mTable[i] + (mTable[i + 1] - mTable[i]) * f);
}

float CSReverbDecayModel::ReverbTimePosition() const { return ReverbTimeMs() + mInitialDelay; }

float CSReverbDecayModel::RoomSizePosition() const {
    return CalcReverbTime(mType, mRoomSize, mReferenceIndex) * 1000.0f + mInitialDelay;
}

// The ratio counts in tenths of the reverb time: ratio 5 with 2000 ms and a delay of 20 ms lies at
// 1020 ms. RatioAt is the inverse.
float CSReverbDecayModel::HighRatioPosition() const {
    return float(mHighRatio * double(ReverbTimeMs()) * 0.1 + mInitialDelay);
}

float CSReverbDecayModel::LowRatioPosition() const {
    return float(mLowRatio * double(ReverbTimeMs()) * 0.1 + mInitialDelay);
}

int16_t CSReverbDecayModel::ReverbTimeIndexAt(float t) const {
    const double s = (double(t) - mInitialDelay) / RoomSizeFactor(mType, mRoomSize) / 1000.0;
    int i = 0;
    for (int k = 0; k < kReverbTimeCount; ++k)
        if (kReverbTimeTable[k] <= s) i = k;
    // Picks the nearer neighbour, and the lower one on a tie. Index 0 is not rounded up.
    if (i >= 1 && i <= kReverbTimeCount - 2 && s - kReverbTimeTable[i] > kReverbTimeTable[i + 1] - s) ++i;
    return int16_t(i);
}

double CSReverbDecayModel::RoomSizeRaw(float t) const {
    const double d = double(t) - mInitialDelay;
    const double r = double(kReverbTimeTable[mReferenceIndex]) * 1000.0;
    const double diff = std::log(d) - std::log(r);
    // One size step is a factor of 1.035 above the reference and 0.965 below it, so a time of
    // 1.035 * r gives the reference size plus 1. A time at or before the initial delay gives no
    // finite number, which the callers clamp to 0.
    const double e = r > d ? diff / std::log(0.965) : -diff / std::log(1.035);
    return mReferenceSize - e;
}

float CSReverbDecayModel::RoomSizeAtFloat(float t) const { return ClampFloat(RoomSizeRaw(t), 0.0f, 31.0f); }
int16_t CSReverbDecayModel::RoomSizeAt(float t) const { return IndexOf(RoomSizeRaw(t), 0, 31); }

int16_t CSReverbDecayModel::DecayAt(float t) const {
    // Inverts the uncapped early share from Update: the time after the delay, as a part of the
    // reverb time, is divided by the reference share, and its logarithm is counted in decay steps.
    // The added 0.5 makes the truncation in IndexOf round to the nearest step.
    const double v = std::log((double(t) - mInitialDelay) / ReverbTimeMs() / mEarlyRatio) / mDecayStep;
    return IndexOf(v + mReferenceDecay + 0.5, 0, 63);
}

double CSReverbDecayModel::RatioAt(float t) const { return (double(t) - mInitialDelay) / ReverbTimeMs() * 10.0; }

// The limits here and in the three methods below match the clamps in SetHighRatio and SetLowRatio.
int16_t CSReverbDecayModel::HighRatioAt(float t) const { return IndexOf(RatioAt(t), 1, 10); }
int16_t CSReverbDecayModel::LowRatioAt(float t) const { return IndexOf(RatioAt(t), 1, 14); }
float CSReverbDecayModel::HighRatioAtFloat(float t) const { return ClampFloat(RatioAt(t), 1.0f, 10.0f); }
float CSReverbDecayModel::LowRatioAtFloat(float t) const { return ClampFloat(RatioAt(t), 1.0f, 14.0f); }

// The decay models live as long as this object; mCurrent only points at one of them and does not
// own it.
CSReverbModel::CSReverbModel() {
    for (int16_t type = 0; type < 3; ++type) mDecayModels[type] = std::make_unique<CSReverbDecayModel>(type);
    mCurrent = mDecayModels[0].get();
    // The shelves start flat (0 dB): an empty filter reads -100 dB, which would give a band
    // gain of 0 and an infinite band scale to whichever shelf is set first.
    mHighShelf.DesignHighShelf1(4000.0, 0.0, mSampleRate);
    mLowShelf.DesignLowShelf1(mLowFreqFrequency, 0.0, mSampleRate);
}

// Only the current decay model receives changes, so the newly chosen one may hold old values and
// is sent the settings again. The pass filters, diffusion and mix are not part of a decay model
// and stay as they are.
void CSReverbModel::SetType(int32_t type) {
    mType = Clamp16(type, 0, 2);
    mCurrent = mDecayModels[size_t(mType)].get();
    SetReverbTime(mReverbTime);
    SetInitialDelay(mInitialDelay);
    SetRoomSize(mRoomSize);
    SetDecay(mDecay);
    SetHighRatio(mHighRatio);
    SetLowRatio(mLowRatio);
    SetLowFreq(mLowFreq);
}

void CSReverbModel::SetReverbTime(int32_t i) {
    mReverbTime = Clamp16(i, 0, 69);
    mCurrent->SetReverbTimeIndex(mReverbTime);
    mCurrent->Update();
}

void CSReverbModel::SetInitialDelay(int32_t i) {
    mInitialDelay = Clamp16(i, 0, 127);
    mInitialDelayMs = InitialDelayIndexToMs(mInitialDelay);
    // No Update is needed: the delay only shifts positions in time and does not enter the stretch.
    mCurrent->SetInitialDelay(mInitialDelayMs);
}

void CSReverbModel::SetDiffusion(int32_t i) { mDiffusion = Clamp16(i, 0, 10); }

void CSReverbModel::SetRoomSize(int32_t i) {
    mRoomSize = Clamp16(i, 0, 31);
    mCurrent->SetRoomSize(mRoomSize);
    mCurrent->Update();
}

void CSReverbModel::SetDecay(int32_t i) {
    mDecay = Clamp16(i, 0, 63);
    mCurrent->SetDecay(mDecay);
    mCurrent->Update();
}

void CSReverbModel::SetHpf(int32_t i) {
    mHpf = Clamp16(i, 0, 52);
    mHpfFrequency = HpfIndexToFrequency(mHpf);
    mHpfFilter.DesignOnePoleHighPass(mHpfFrequency, mSampleRate);
}

void CSReverbModel::SetLpf(int32_t i) {
    mLpf = Clamp16(i, 34, 60);
    mLpfFrequency = LpfIndexToFrequency(mLpf);
    mLpfFilter.DesignOnePoleLowPass(mLpfFrequency, mSampleRate);
}

void CSReverbModel::SetHighRatio(int32_t i) {
    mHighRatio = Clamp16(i, 1, 10);
    mCurrent->SetHighRatio(mHighRatio);
    // The shelf must be redesigned before UpdateBandGains reads it. Ratio 5 gives about -6 dB,
    // which later acts as a factor of 0.5 on the decay time.
    mHighShelf.DesignHighShelf1(4000.0, RatioDb(mHighRatio), mSampleRate);
    UpdateBandGains();
}

void CSReverbModel::SetLowRatio(int32_t i) {
    mLowRatio = Clamp16(i, 1, 14);
    mCurrent->SetLowRatio(mLowRatio);
    mLowShelf.DesignLowShelf1(mLowFreqFrequency, RatioDb(mLowRatio), mSampleRate);
    UpdateBandGains();
}

void CSReverbModel::SetLowFreq(int32_t i) {
    mLowFreq = Clamp16(i, 1, 59);
    mLowFreqFrequency = LowFreqIndexToFrequency(mLowFreq);
    // The ratio is unchanged, but the shelf depends on the frequency as well, so it is designed
    // again.
    mLowShelf.DesignLowShelf1(mLowFreqFrequency, RatioDb(mLowRatio), mSampleRate);
    UpdateBandGains();
}

void CSReverbModel::SetMix(int32_t i) { mMix = Clamp16(i, 1, 127); }

// The two filters act in series, so their levels in dB add up.
double CSReverbModel::FilterDb(double hertz) const {
    return mLpfFilter.GetMagnitudeDb(hertz, mSampleRate) + mHpfFilter.GetMagnitudeDb(hertz, mSampleRate);
}

double CSReverbModel::ShelfDb(double hertz) const {
    return mLowShelf.GetMagnitudeDb(hertz, mSampleRate) + mHighShelf.GetMagnitudeDb(hertz, mSampleRate);
}

void CSReverbModel::UpdateBandGains() {
    for (int32_t b = 0; b < 3; ++b) {
        const double s = ShelfDb(kBandFrequency[b]);
        // Exactly -100 dB counts as no gain at all and becomes 0; other levels are converted, so
        // -20 dB gives 0.1.
        mCurrent->SetBandGain(b, s == -100.0 ? 0.0f : float(std::pow(10.0, s / 20.0)));
        mCurrent->Update();
    }
}

// Writes mPointCount values, so out must have room for that many.
void CSReverbModel::GetEnvelopeCurve(int32_t band, float* out) const {
    const int32_t b = std::clamp(band, 0, 2);
    const double step = CurveStep();
    const double t0 = double(mInitialDelayMs) + mCurrent->GetEarlyLength();
    // Shifts the grid so that a point falls on the peak t0, which could otherwise lie between two
    // points. With a step of 50 and t0 = 220 the offset is 20, and point 4 is at 220.
    const double offset = t0 - std::trunc(t0 / step) * step;
    // Table levels are relative to an amplitude of 1, so 96 dB is taken off: a peak of 21268 is
    // about 86.6 dB and shows near -9.4 dB before filtering. Points before the initial delay stay
    // at the floor.
    const double gain = FilterDb(kBandFrequency[b]) - 96.0;
    for (int32_t i = 0; i < mPointCount; ++i) {
        const double t = i * step + offset;
        double value = 0.0;
        if (t >= mInitialDelayMs) value = std::max(0.0, double(mCurrent->EnvelopeValue(b, float(t - mInitialDelayMs))));
        out[i] = float(value + gain);
    }
}

double CSReverbModel::GridFrequency(int32_t i, int32_t count) {
    // Spaces the points evenly on a logarithmic scale from 20 Hz. With a count of 3 they are 20,
    // 200 and 2000 Hz; 20 kHz would be point number count, which the curves do not reach.
    return 20.0 * std::exp(i * std::log(1000.0) / count);
}

void CSReverbModel::GetFilterCurve(float* out, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) out[i] = float(std::max(-96.0, FilterDb(GridFrequency(i, count))));
}

void CSReverbModel::GetDecayTimeCurve(float* out, int32_t count) const {
    const double rt0 = mCurrent->ReverbTimeMs();
    for (int32_t i = 0; i < count; ++i) {
        const double s = ShelfDb(GridFrequency(i, count));
        // The shelf level scales the reverb time: 2000 ms at about -6 dB becomes roughly 1000 ms,
        // and the initial delay is then added.
        const double value = s == -100.0 ? 0.0 : rt0 * std::pow(10.0, s / 20.0);
        out[i] = float(value + mInitialDelayMs);
    }
}

float CSReverbModel::GetDecayHandleTime() const {
    const double step = CurveStep();
    const double t0 = double(mInitialDelayMs) + mCurrent->GetEarlyLength();
    // Rounds the peak down to the grid but keeps it at least three steps after the delay's own
    // grid point. With a step of 50, a delay of 20 and an early length of 60, the peak at 80 would
    // give 50, so the result is 150.
    return float(std::max(std::trunc(t0 / step), std::trunc(mInitialDelayMs / step) + 3.0) * step);
}

}  // namespace xhreverb
