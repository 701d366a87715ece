// Meter of the shared DSP library. Fed one sample at a time, it measures over blocks a
// smoothed level (the block mean of a low-passed RMS or mean-absolute value) and a peak
// envelope (the block peak with an instant rise and a slow fall).
//
// Audio thread: StartBlock, the Analyze* variants and FollowEnvelope never allocate or lock.
// Set-up calls (constructor, SetSampleRate, SetSmoothingFrequency) belong to the set-up thread.
#pragma once

#include <cstdint>

#include "wmq/dsp/filter_cascade.h"

namespace wmq {

class ZLevelDetector {
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr double kDefaultSmoothingFrequency = 2.0;
    static constexpr double kSmoothingQ = 0.707106781;
    // Release per block: 2.5 pi * block length / rate of the distance to the block peak.
    static constexpr double kReleaseFactor = 7.853981633974483;

    ZLevelDetector();
    explicit ZLevelDetector(double sampleRate);
    ZLevelDetector(double smoothingFrequency, double sampleRate);

    void SetSampleRate(double rate);
    void SetSmoothingFrequency(double f);
    void SetReleaseFrequency(double f) { mReleaseFrequency = f; }

    void StartBlock(int32_t n);
    void Reset();          // smoothing filters and envelope restart
    // False once a non-finite sample has reached the smoothing filters or the envelope.
    bool IsStateFinite() const;
    void PresetFilters();  // every smoothing state to 1.0

    // Countdown variants end the block after the StartBlock length; counted variants end it
    // on the call whose `remaining` is 0.
    void AnalyzeSample(double x);
    void AnalyzeSampleCounted(double x, int32_t remaining);
    void AnalyzeSampleAbs(double x);
    void AnalyzeSampleAbsCounted(double x, int32_t remaining);
    void AnalyzeSampleAttackRelease(double x);
    // AnalyzeSample over n samples, with the filter states in locals: the same values as n
    // calls. The pair form runs two different detectors in one loop, so their filters overlap.
    void AnalyzeBlock(const double* x, int32_t n);
    static void AnalyzeBlockPair(ZLevelDetector& a, const double* xa, ZLevelDetector& b,
                                 const double* xb, int32_t n);
    // For owners that read only the peak envelope: the block peak, the block ends and the
    // envelope as AnalyzeBlock gives them, without the RMS smoothing (its filters stay as
    // they are and the block sum stays 0, so mLevel reads 0 at a block end).
    void AnalyzePeakBlock(const double* x, int32_t n);

    // One envelope step towards x with the block length as N; answers the envelope.
    double FollowEnvelope(double x);

    // Release coefficient for a block of `blockLength` samples, bounded to [0, 1): longer
    // blocks would make the envelope overshoot and diverge.
    static double ReleaseCoefficient(double rate, int32_t blockLength);

    // Results, read directly by the owner; ready is set to 1.0 at a block end and cleared
    // by the reader.
    double mLevel = 0;
    double mPeakEnvelope = 0;
    double mReady = 0;

    double GetReleaseCoefficient() const { return mReleaseCoefficient; }
    double GetEnvelope() const { return mEnvelope; }
    double GetPeakHold() const { return mPeakHold; }

private:
    template <int kCount>
    static void AnalyzeRms(ZLevelDetector* const* d, const double* const* x, int32_t n);
    bool HasFirstOrderSmoothing() const;
    void Design();
    double SmoothRms(double x);
    void Accumulate(double s, double x);
    void CountdownStep();
    void CountedStep(double s, double x, int32_t remaining);
    void EndBlock(double n);

    double mSampleRate;
    double mSum = 0;
    double mSmoothingFrequency;
    double mReleaseFrequency = 0;
    int32_t mCountedLength = 0;
    int32_t mSamplesLeft = 0;
    int32_t mBlockLength = 0;
    int32_t mCountedSummed = 0;  // samples summed in the current counted block
    ZFilterCascade mFilter1;
    ZFilterCascade mFilter2;
    ZFilterCascade mFilter3;
    double mPeakHold = 0;
    double mPreviousSquare = 0;
    double mEnvelope = 0;
    double mReleaseCoefficient = 0;
};

}  // namespace wmq
