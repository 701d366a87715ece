// The editor's picture of the reverb: the eleven sound parameters as indices, the decay
// envelope of each type and the four filters, from which the response graph takes its curves
// and the positions of its drag handles. No drawing, no audio: UI thread only; the setters
// allocate nothing after construction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wmq/dsp/filter_cascade.h"

namespace xhreverb {

inline constexpr int32_t kDecaySegmentSamples = 4000;

struct DecayRamp {
    int32_t samples;  // length of the linear build-up
    double slope;     // amplitude units per sample
};

struct DecaySegment {
    int32_t start;  // amplitude at the segment's first sample
    double rate;    // natural-log amplitude per sample
};

// The measured decay of one reverb type at its reference setting, at 44100 Hz.
struct DecayEnvelopeData {
    DecayRamp ramp;
    const DecaySegment* segments;
    int16_t segmentCount;
    int16_t referenceIndex;  // Reverb Time index of the measurement
    int16_t referenceDecay;
};
const DecayEnvelopeData& DecayEnvelopeOf(int16_t type);  // any other type counts as Hall

// Decay of one type: its envelope table and the time mapping that stretches it to the
// current Reverb Time, Room Size, Decay and band gains. Times are ms after the initial delay
// unless said otherwise; positions are ms on the graph's axis (initial delay included).
class CSReverbDecayModel {
public:
    explicit CSReverbDecayModel(int16_t type);

    int32_t GetPointCount() const { return mPointCount; }
    float GetEntry(int32_t i) const { return mTable[size_t(i)]; }  // dB, 0 <= i < point count
    float GetRampLength() const { return mRampLength; }
    float GetTailSlope() const { return mTailSlope; }
    float GetEarlyLength() const { return mEarlyLength; }
    float GetEarlyScale() const { return mEarlyScale; }
    float GetBandScale(int32_t band) const { return mBandScale[Band(band)]; }
    float GetBandOffset(int32_t band) const { return mBandOffset[Band(band)]; }
    float GetReferenceReverbTime() const { return mReferenceTime; }
    float GetEarlyRatio() const { return mEarlyRatio; }
    int16_t GetType() const { return mType; }

    void SetReverbTimeIndex(int16_t i) { mReverbTime = i; }
    void SetRoomSize(int16_t i) { mRoomSize = i; }
    void SetDecay(int16_t i) { mDecay = i; }
    void SetHighRatio(int16_t i) { mHighRatio = i; }
    void SetLowRatio(int16_t i) { mLowRatio = i; }
    void SetInitialDelay(float ms) { mInitialDelay = ms; }
    float GetInitialDelay() const { return mInitialDelay; }
    // Linear gains of band 0 (100 Hz), 1 (1 kHz) and 2 (10 kHz); Update applies them.
    void SetBandGain(int32_t band, float gain);
    float GetBandGain(int32_t band) const;

    // Recomputes the time mapping after a change of the setting or a band gain.
    void Update();
    // Level in dB (96 dB full scale, before the filters) of a band x ms after the delay.
    float EnvelopeValue(int32_t band, float x) const;

    // The current reverb time in ms.
    float ReverbTimeMs() const;
    float ReverbTimePosition() const;
    float RoomSizePosition() const;
    float DecayPosition() const { return mInitialDelay + mEarlyLength; }
    float HighRatioPosition() const;
    float LowRatioPosition() const;

    // Index of a position. A position at or before the initial delay gives the lowest index.
    int16_t ReverbTimeIndexAt(float t) const;
    int16_t RoomSizeAt(float t) const;
    float RoomSizeAtFloat(float t) const;  // 0..31, not truncated
    int16_t DecayAt(float t) const;
    int16_t HighRatioAt(float t) const;
    int16_t LowRatioAt(float t) const;
    float HighRatioAtFloat(float t) const;  // 1..10
    float LowRatioAtFloat(float t) const;   // 1..14

private:
    static size_t Band(int32_t band) { return size_t(band < 0 ? 0 : band > 2 ? 2 : band); }
    // (t - initial delay) / RT x 10, unclamped; NaN stays NaN.
    double RatioAt(float t) const;
    // Reference size less the size steps between the reference time and t, unclamped.
    double RoomSizeRaw(float t) const;

    int32_t mPointCount = 0;
    float mRampLength = 0.0f;
    const DecayRamp* mRamp;
    const DecaySegment* mSegments;
    int16_t mSegmentCount;
    std::vector<float> mTable;
    float mEarlyScale = 1.0f;
    float mBandScale[3] = {1.0f, 1.0f, 1.0f};
    float mBandOffset[3] = {0.0f, 0.0f, 0.0f};
    float mEarlyLength = 0.0f;
    float mTailSlope = 0.0f;
    float mInitialDelay = 0.0f;
    int16_t mReverbTime = 0;
    int16_t mRoomSize = 0;
    int16_t mDecay = 0;
    int16_t mHighRatio = 0;
    int16_t mLowRatio = 0;
    float mReferenceTime = 0.0f;
    float mRampLengthCopy = 0.0f;
    float mEarlyRatio = 0.0f;
    double mSampleRate = 44100.0;
    int16_t mType;
    int16_t mReferenceIndex;
    int16_t mReferenceSize;
    int16_t mReferenceDecay;
    float mGain10k = 1.0f;
    float mGain1k = 1.0f;
    float mGain100 = 1.0f;
    float mDecayStep;
};

// The editor's parameter model. Setters take any integer: it is cut to 16 bits, then clamped
// to the parameter's range. UI thread only.
class CSReverbModel {
public:
    CSReverbModel();

    void SetType(int32_t type);
    void SetReverbTime(int32_t i);
    void SetInitialDelay(int32_t i);
    void SetDiffusion(int32_t i);
    void SetRoomSize(int32_t i);
    void SetDecay(int32_t i);
    void SetHpf(int32_t i);
    void SetLpf(int32_t i);
    void SetHighRatio(int32_t i);
    void SetLowRatio(int32_t i);
    void SetLowFreq(int32_t i);
    void SetMix(int32_t i);

    int16_t GetType() const { return mType; }
    int16_t GetReverbTime() const { return mReverbTime; }
    int16_t GetInitialDelay() const { return mInitialDelay; }
    int16_t GetDiffusion() const { return mDiffusion; }
    int16_t GetRoomSize() const { return mRoomSize; }
    int16_t GetDecay() const { return mDecay; }
    int16_t GetHpf() const { return mHpf; }
    int16_t GetLpf() const { return mLpf; }
    int16_t GetHighRatio() const { return mHighRatio; }
    int16_t GetLowRatio() const { return mLowRatio; }
    int16_t GetLowFreq() const { return mLowFreq; }
    int16_t GetMix() const { return mMix; }
    float GetInitialDelayMs() const { return mInitialDelayMs; }
    float GetHpfFrequency() const { return mHpfFrequency; }
    float GetLpfFrequency() const { return mLpfFrequency; }
    float GetLowFreqFrequency() const { return mLowFreqFrequency; }

    void SetTimeSpan(float ms) { mTimeSpan = ms; }
    float GetTimeSpan() const { return mTimeSpan; }
    // Below 1 counts as 1.
    void SetPointCount(int32_t n) { mPointCount = n < 1 ? 1 : n; }
    int32_t GetPointCount() const { return mPointCount; }
    double GetSampleRate() const { return mSampleRate; }

    CSReverbDecayModel& GetDecayModel() { return *mCurrent; }
    const CSReverbDecayModel& GetDecayModel() const { return *mCurrent; }
    // Any other type gives Hall's.
    const CSReverbDecayModel& GetDecayModelOf(int16_t type) const {
        return *mDecayModels[type == 1 || type == 2 ? size_t(type) : 0];
    }

    // dB of the HPF x LPF and of the two shelves at a frequency.
    double FilterDb(double hertz) const;
    double ShelfDb(double hertz) const;

    // Curve point count levels (dB) of band 0 (100 Hz), 1 (1 kHz) or 2 (10 kHz).
    void GetEnvelopeCurve(int32_t band, float* out) const;
    void GetFilterCurve(float* out, int32_t count) const;
    void GetDecayTimeCurve(float* out, int32_t count) const;
    // The tail start snapped to the curve grid, ms.
    float GetDecayHandleTime() const;

    // Frequency of point i of count on the curves' grid: 20 Hz upward, log spaced.
    static double GridFrequency(int32_t i, int32_t count);

private:
    void UpdateBandGains();
    // Time between curve points, and the grid offset that puts a point on the tail start.
    double CurveStep() const { return double(mTimeSpan) / mPointCount; }

    int16_t mType = 0;
    int16_t mReverbTime = 0;
    int16_t mInitialDelay = 0;
    int16_t mDiffusion = 0;
    int16_t mRoomSize = 0;
    int16_t mDecay = 0;
    int16_t mHpf = 0;
    int16_t mLpf = 0;
    int16_t mHighRatio = 0;
    int16_t mLowRatio = 0;
    int16_t mLowFreq = 0;
    int16_t mMix = 0;
    float mTimeSpan = 800.0f;
    int32_t mPointCount = 1024;
    double mSampleRate = 44100.0;
    float mInitialDelayMs = 0.0f;
    float mHpfFrequency = 0.0f;
    float mLpfFrequency = 0.0f;
    float mLowFreqFrequency = 0.0f;
    std::unique_ptr<CSReverbDecayModel> mDecayModels[3];
    CSReverbDecayModel* mCurrent;
    wmq::ZFilterCascade mHpfFilter;
    wmq::ZFilterCascade mLpfFilter;
    wmq::ZFilterCascade mHighShelf;
    wmq::ZFilterCascade mLowShelf;
};

}  // namespace xhreverb
