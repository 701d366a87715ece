#include "wmq/dsp/level_detector.h"

#include <cmath>

#include "wmq/dsp/dsp_guards.h"

namespace wmq {

namespace {

// Largest release coefficient: the envelope then reaches the block peak without passing it.
const double kMaxRelease = std::nextafter(1.0, 0.0);

}  // namespace

ZLevelDetector::ZLevelDetector() : ZLevelDetector(kDefaultSampleRate) {}

ZLevelDetector::ZLevelDetector(double sampleRate)
    : ZLevelDetector(kDefaultSmoothingFrequency, sampleRate) {}

ZLevelDetector::ZLevelDetector(double smoothingFrequency, double sampleRate)
    : mSampleRate(sampleRate), mSmoothingFrequency(smoothingFrequency) {
    Design();
}

void ZLevelDetector::Design() {
    mFilter1.DesignOnePoleLowPass(mSmoothingFrequency, mSampleRate);
    mFilter2.DesignOnePoleLowPass(mSmoothingFrequency, mSampleRate);
    mFilter3.DesignLowPass(mSmoothingFrequency, kSmoothingQ, mSampleRate);
}

void ZLevelDetector::SetSampleRate(double rate) {
    mSampleRate = rate;
    Design();
}

void ZLevelDetector::SetSmoothingFrequency(double f) {
    mSmoothingFrequency = f;
    Design();
}

void ZLevelDetector::StartBlock(int32_t n) {
    mBlockLength = n;
    mSamplesLeft = n;
    mSum = 0;
    mPeakHold = 0;
}

void ZLevelDetector::Reset() {
    mFilter1.ClearState();
    mFilter2.ClearState();
    mFilter3.ClearState();
    mEnvelope = 0;
}

bool ZLevelDetector::IsStateFinite() const {
    return mFilter1.IsStateFinite() && mFilter2.IsStateFinite() && mFilter3.IsStateFinite() &&
           NonFiniteProbe(mEnvelope) + NonFiniteProbe(mPeakEnvelope) + NonFiniteProbe(mLevel) == 0.0;
}

void ZLevelDetector::PresetFilters() {
    mFilter1.PresetState(1.0);
    mFilter2.PresetState(1.0);
    mFilter3.PresetState(1.0);
}

double ZLevelDetector::ReleaseCoefficient(double rate, int32_t blockLength) {
    const double c = kReleaseFactor / rate * blockLength;
    if (!(c > 0.0)) return 0.0;  // also a NaN from a zero rate
    return c < kMaxRelease ? c : kMaxRelease;
}

double ZLevelDetector::SmoothRms(double x) {
    return std::sqrt(mFilter1.Process(mFilter2.Process(x * x)));
}

void ZLevelDetector::Accumulate(double s, double x) {
    mSum += s;
    const double m = std::fabs(x);
    if (m > mPeakHold) mPeakHold = m;
}

void ZLevelDetector::EndBlock(double n) {
    mReady = 1.0;
    mLevel = mSum / n;
    mReleaseCoefficient = ReleaseCoefficient(mSampleRate, mBlockLength);
    if (mPeakHold > mEnvelope)
        mEnvelope = mPeakHold;
    else
        mEnvelope += (mPeakHold - mEnvelope) * mReleaseCoefficient;
    mPeakEnvelope = mEnvelope;
}

void ZLevelDetector::CountdownStep() {
    // Not decremented past 0: extra calls keep summing until the next StartBlock.
    if (mSamplesLeft > 0 && --mSamplesLeft == 0) EndBlock(mBlockLength);
}

void ZLevelDetector::CountedStep(double s, double x, int32_t remaining) {
    if (mCountedLength == 0) {
        mCountedLength = remaining;
        mSum = 0;
        mPeakHold = 0;
        mCountedSummed = 0;
    }
    Accumulate(s, x);
    ++mCountedSummed;
    if (remaining == 0) {
        // The mean is over the samples actually summed (at least this one), so a block
        // that starts with remaining 0 never divides by zero.
        EndBlock(mCountedSummed);
        mCountedLength = 0;
    }
}

void ZLevelDetector::AnalyzeSample(double x) {
    Accumulate(SmoothRms(x), x);
    CountdownStep();
}

void ZLevelDetector::AnalyzeSampleCounted(double x, int32_t remaining) {
    CountedStep(SmoothRms(x), x, remaining);
}

void ZLevelDetector::AnalyzeSampleAbs(double x) {
    Accumulate(mFilter3.Process(std::fabs(x)), x);
    CountdownStep();
}

void ZLevelDetector::AnalyzeSampleAbsCounted(double x, int32_t remaining) {
    CountedStep(mFilter3.Process(std::fabs(x)), x, remaining);
}

void ZLevelDetector::AnalyzeSampleAttackRelease(double x) {
    const double sq = x * x;
    const double f = sq > mPreviousSquare ? mSmoothingFrequency : mReleaseFrequency;
    mFilter1.DesignButterworthLowPass(1, f, mSampleRate);
    const double s = std::sqrt(mFilter1.Process(mFilter2.Process(sq)));
    mPreviousSquare = sq;
    Accumulate(s, x);
    CountdownStep();
}

double ZLevelDetector::FollowEnvelope(double x) {
    mReady = 1.0;
    const double c = ReleaseCoefficient(mSampleRate, mBlockLength);
    if (x > mEnvelope)
        mEnvelope = x;
    else
        mEnvelope += (x - mEnvelope) * c;
    return mEnvelope;
}

}  // namespace wmq
