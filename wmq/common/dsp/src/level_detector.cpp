#include "wmq/dsp/level_detector.h"

#include <cmath>
#include <limits>

#include "wmq/dsp/dsp_guards.h"

namespace wmq {

namespace {

// Largest release coefficient: the envelope then reaches the block peak without passing it.
const double kMaxRelease = std::nextafter(1.0, 0.0);

// peak raised to each |x[i]| that is larger, as Accumulate does sample by sample (a NaN never
// is). The magnitudes are never -0 or NaN once kept, so four running maxima merged at the
// end keep the same value while their comparisons overlap.
double BlockPeak(const double* x, int32_t n, double peak) {
    double p[4] = {peak, peak, peak, peak};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const double m = std::fabs(x[i + k]);
            p[k] = m > p[k] ? m : p[k];
        }
    }
    for (; i < n; ++i) {
        const double m = std::fabs(x[i]);
        p[0] = m > p[0] ? m : p[0];
    }
    for (int k = 1; k < 4; ++k) p[0] = p[k] > p[0] ? p[k] : p[0];
    return p[0];
}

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
    if (mPeakHold > std::numeric_limits<double>::max()) {
        // A block that held an infinite sample leaves the envelope where it was (a NaN is
        // never a peak either): as a peak it would make the envelope infinite, then NaN.
    } else if (mPeakHold > mEnvelope) {
        mEnvelope = mPeakHold;
    } else {
        mEnvelope += (mPeakHold - mEnvelope) * mReleaseCoefficient;
    }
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

bool ZLevelDetector::HasFirstOrderSmoothing() const {
    return mFilter1.GetSectionCount() == 0 && mFilter1.HasFirstOrderSection() &&
           mFilter2.GetSectionCount() == 0 && mFilter2.HasFirstOrderSection();
}

// SmoothRms, Accumulate and CountdownStep of kCount detectors sample by sample, the states in
// locals. A block end inside the samples splits them: the sums reach the detector first.
template <int kCount>
void ZLevelDetector::AnalyzeRms(ZLevelDetector* const* d, const double* const* x, int32_t n) {
    ZFirstOrderCoefficients c1[kCount], c2[kCount];
    double x1[kCount], y1[kCount], x2[kCount], y2[kCount], sum[kCount], peak[kCount];
    for (int k = 0; k < kCount; ++k) {
        d[k]->mFilter1.GetFirstOrderCoefficients(c1[k]);
        d[k]->mFilter2.GetFirstOrderCoefficients(c2[k]);
        d[k]->mFilter1.GetFirstOrderState(x1[k], y1[k]);
        d[k]->mFilter2.GetFirstOrderState(x2[k], y2[k]);
        sum[k] = d[k]->mSum;
        peak[k] = d[k]->mPeakHold;
    }
    for (int32_t at = 0; at < n;) {
        int32_t stop = n;
        for (int k = 0; k < kCount; ++k) {
            const int32_t left = d[k]->mSamplesLeft;
            if (left > 0 && left < stop - at) stop = at + left;
        }
        for (int32_t i = at; i < stop; ++i) {
            for (int k = 0; k < kCount; ++k) {
                const double v = x[k][i];
                const double sq = v * v;
                const double s2 = c2[k].c0 * sq + c2[k].c1 * x2[k] + c2[k].c2 * y2[k];
                x2[k] = sq;
                y2[k] = s2;
                const double s1 = c1[k].c0 * s2 + c1[k].c1 * x1[k] + c1[k].c2 * y1[k];
                x1[k] = s2;
                y1[k] = s1;
                sum[k] += std::sqrt(s1);
                const double m = std::fabs(v);
                if (m > peak[k]) peak[k] = m;
            }
        }
        for (int k = 0; k < kCount; ++k) {
            ZLevelDetector& e = *d[k];
            e.mSum = sum[k];
            e.mPeakHold = peak[k];
            if (e.mSamplesLeft > 0) {
                e.mSamplesLeft -= stop - at;
                if (e.mSamplesLeft == 0) e.EndBlock(e.mBlockLength);
            }
        }
        at = stop;
    }
    for (int k = 0; k < kCount; ++k) {
        d[k]->mFilter1.SetFirstOrderState(x1[k], y1[k]);
        d[k]->mFilter2.SetFirstOrderState(x2[k], y2[k]);
    }
}

void ZLevelDetector::AnalyzeBlock(const double* x, int32_t n) {
    if (!HasFirstOrderSmoothing()) {
        for (int32_t i = 0; i < n; ++i) AnalyzeSample(x[i]);
        return;
    }
    ZLevelDetector* d[1] = {this};
    AnalyzeRms<1>(d, &x, n);
}

void ZLevelDetector::AnalyzeBlockPair(ZLevelDetector& a, const double* xa, ZLevelDetector& b,
                                      const double* xb, int32_t n) {
    if (&a == &b || !a.HasFirstOrderSmoothing() || !b.HasFirstOrderSmoothing()) {
        a.AnalyzeBlock(xa, n);
        b.AnalyzeBlock(xb, n);
        return;
    }
    ZLevelDetector* d[2] = {&a, &b};
    const double* x[2] = {xa, xb};
    AnalyzeRms<2>(d, x, n);
}

void ZLevelDetector::AnalyzePeakBlock(const double* x, int32_t n) {
    for (int32_t at = 0; at < n;) {
        const int32_t stop = mSamplesLeft > 0 && mSamplesLeft < n - at ? at + mSamplesLeft : n;
        mPeakHold = BlockPeak(x + at, stop - at, mPeakHold);
        if (mSamplesLeft > 0) {
            mSamplesLeft -= stop - at;
            if (mSamplesLeft == 0) EndBlock(mBlockLength);
        }
        at = stop;
    }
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
