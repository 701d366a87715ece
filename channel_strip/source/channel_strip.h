// DSP core of the channel strip: side-chain filtered feed-forward compressor with three knee
// shapes, makeup that follows the threshold, total gain, three-band equaliser, section
// bypasses and an overall bypass that fades to the dry signal.
//
// Threads: the process entries run on the audio thread. SetParameter may come from the audio
// thread (the block's change list) or the UI thread (morph, controller) while a block runs.
// Every parameter is kept as one atomic step; the audio thread takes a snapshot at each block
// start and redesigns a band there when its steps changed, so it never sees a torn design.
// The graph queries compute from the same atomic steps.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "chstrip_eqband.h"
#include "old/zoldplugincore.h"
#include "wmq/dsp/filter_cascade.h"
#include "wmq/dsp/level_detector.h"

namespace chstrip {

enum ChStripParameter : int32_t {
    kDrive = 0, kAttack, kRelease, kRatio, kKnee, kThresholdOffset, kMakeupAmount,
    kSideChainF, kSideChainG, kSideChainQ, kHighF, kHighG, kMidF, kMidG, kMidQ, kLowF, kLowG,
    kTotalGain, kEqualizerBypass, kCompressorBypass, kMorph, kBypass, kParameterCount
};

enum ChStripKnee : int32_t { kKneeSoft = 0, kKneeMiddle = 1, kKneeHard = 2 };

struct StepRange {
    int32_t min, max;
};
// Plain step range of each parameter.
StepRange ParameterRange(int32_t id);
// Truncates toward zero and limits to the parameter's range (NaN gives the minimum).
int32_t ClampStep(int32_t id, float value);

// Static output level in dB of the compressor for input x dB (no makeup).
double CompressorCurveDb(double x, double thr, double slope, int32_t knee);
// Threshold in dB from drive and offset steps, limited to -54..0.
double ThresholdDb(int32_t driveStep, int32_t offsetStep);

int32_t FindNearestStep(int32_t id, double value);
int32_t ValueToStep(int32_t id, double value);

template <bool kStereo>
class Channel_StripT : public ZOldPluginCore {
public:
    static constexpr int32_t kMeterChannels = kStereo ? 3 : 2;
    static constexpr int32_t kTailSeconds = 7;
    static constexpr double kSmoothingSeconds = 0.01;

    explicit Channel_StripT(ZEffect* effect);
    ~Channel_StripT() override;

    int32_t Process(WMQ_ProcessData& data) override;
    int32_t ProcessBypassed(WMQ_ProcessData& data) override { return Process(data); }
    uint32_t GetTailSamples() override;
    bool CanProcess64() override { return true; }
    void DoProcessReplacing(float** inputs, float** outputs, int32_t count) override;
    void DoSetParameter(int32_t index, float plainValue) override;
    void DoSetSampleRate(double rate) override;
    void DoActivate() override { Reinitialize(); }
    void DoDeactivate() override { Reset(); }

    void Reinitialize();
    void Reset();
    double GetEqResponse(double frequency, int16_t band) const;

    // Graph and control queries (any thread).
    double GetCompressorCurveDb(double x) const;
    double GetEqParameterValue(int32_t id) const;
    double GetBandFrequency(int32_t band) const;
    double GetBandGain(int32_t band) const;
    int32_t GetStep(int32_t id) const { return mSteps[std::size_t(id)].load(std::memory_order_relaxed); }
    double GetThresholdDb() const;
    double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
    static int32_t FindNearestStep(int32_t id, double value) { return chstrip::FindNearestStep(id, value); }
    static int32_t ValueToStep(int32_t id, double value) { return chstrip::ValueToStep(id, value); }

    // Read-only views for tests and tools.
    const ChStripEqBand& Band(int32_t channel, int32_t band) const { return mEq[std::size_t(channel)][std::size_t(band)]; }
    double GetMakeupGain() const { return mMakeup; }
    double GetDetectorLevel() const { return mLevel; }
    double GetLastGain() const { return mGain; }

private:
    enum BandKind : int32_t { kLowBand = 0, kMidBand, kHighBand, kSideChainBand, kBandKinds };

    struct Snapshot {
        double thrGain = 1, slope = 0, makeupTarget = 1, totalTarget = 1, bypassTarget = 0;
        double attack = 1, release = 1;
        double attackA = 6.25, attackB = 0;  // 6.25 attack and sqrt(1.8e-4 / that)
        int32_t knee = kKneeHard;
        bool eqBypass = false, compBypass = false;
    };

    // Release, so a block that sees a step also sees every step stored before it.
    void StoreStep(int32_t id, int32_t step) { mSteps[std::size_t(id)].store(step, std::memory_order_release); }
    void StoreBandField(int32_t kind, int32_t shift, int32_t step);
    ChStripCoefficients DesignFromWord(int32_t kind, uint32_t word, double fs) const;
    void SyncParameters(bool force);
    void ApplySectionBypasses(bool eqBypass, bool compBypass);
    bool IsStateFinite() const;
    void ClearStates();
    template <typename T>
    void RunLoop(T** inputs, T** outputs, int32_t count, int32_t lastChannel, bool meters);
    double Smooth(double target, double current) const;
    // The compressor's gain from the side-chain filter outputs of both channels.
    double ComputeGain(double s0, double s1);
    double Dither();

    std::array<std::atomic<int32_t>, kParameterCount> mSteps;
    // Per band kind: frequency step | gain step << 8 | Q step << 17, updated whole.
    std::array<std::atomic<uint32_t>, kBandKinds> mBandWords;
    std::atomic<double> mSampleRate{44100.0};

    // Audio-thread state.
    Snapshot mBlock;
    std::array<uint32_t, kBandKinds> mAppliedWord{};
    double mFs = 44100.0;
    double mK = 0;
    double mMakeup = 0, mTotal = 1, mMix = 0, mSlope = 0;
    bool mHeldDry = false;  // the last block kept the dry mix for the section bypasses
    double mLevel = -1.5, mGain = 1;
    std::array<double, 2> mCompressed{};
    std::array<wmq::ZFilterCascade, 2> mHighPass;
    std::array<ChStripEqBand, 2> mSideChain;
    std::array<std::array<ChStripEqBand, 3>, 2> mEq;
    wmq::ZLevelDetector mGainReductionDetector;
    std::array<wmq::ZLevelDetector, kStereo ? 2 : 1> mOutputDetectors;
    uint32_t mNoiseSeed = 1;
};

extern template class Channel_StripT<false>;
extern template class Channel_StripT<true>;

using Channel_Strip_Mono = Channel_StripT<false>;
using Channel_Strip_Stereo = Channel_StripT<true>;

}  // namespace chstrip

#ifndef XH_CHSTRIP_STEREO
#define XH_CHSTRIP_STEREO 1
#endif
using Channel_Strip = chstrip::Channel_StripT<XH_CHSTRIP_STEREO != 0>;
