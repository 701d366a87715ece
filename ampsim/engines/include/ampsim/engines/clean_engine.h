// The CLEAN amp engine: volume and bright network, optional drive with a biased clip, a
// passive tone stack, power section, speaker cabinet with early reflections and a chorus or
// vibrato, on the mono sum of both inputs, mixed with the dry inputs by a smoothed bypass.
//
// Threads: one thread at a time. SetSampleRate and the constructor allocate (set-up path);
// SetKnobValue, SetBypassTarget and SetSmoothingActive only compute coefficients and may run
// between blocks on the audio thread; the block calls never allocate or lock.
#pragma once

#include <array>
#include <cstdint>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/dsp_buffer.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/engines/amp_engine.h"

namespace ampsim {

enum CleanControl : int32_t {
    kCleanVolume = 0, kCleanDistortion, kCleanTreble, kCleanMiddle, kCleanBass, kCleanPresence,
    kCleanOutput, kCleanBlend, kCleanChorusMode, kCleanSpeed, kCleanDepth, kCleanCabinetType,
    kCleanCabinetTapGain, kCleanCabinetVariant, kCleanInputLevel, kCleanOutputLevel,
    kCleanControlCount
};

enum ChorusMode : int32_t { kChorusOn = 0, kChorusOff = 1, kChorusVibrato = 2 };

// Constant data of the engine.
struct DistortionRow {
    float preGain, shelfHz, shelfDb, lowPassHz, biasSensitivity, G, K, I, J;
};
extern const DistortionRow kCleanDistortionTable[5];
inline constexpr int32_t kCompressionCount = 1025;
inline constexpr int32_t kCompressionCentre = 512;
// entry i = min(32767, round(32768 / (1 + 99 i / 1024))).
const int16_t* CleanCompressionTable();
extern const ToneStackNetwork kCleanToneStack;

// Per-sample LFO increment for a pot position s (negative: the fixed chorus rate).
double LfoRate(double fs, double s);

class QpnTubelineClean : public AmpEngine<QpnTubelineClean> {
public:
    static constexpr int32_t kSmootherCount = 24;
    static constexpr AmpControlLayout kLayout = {kCleanControlCount, kCleanCabinetType, kCleanCabinetTapGain,
                                                 kCleanCabinetVariant, kCleanInputLevel, kCleanOutputLevel};

    QpnTubelineClean();
    ~QpnTubelineClean();

    // Full set-up: clears all signal state, reallocates the delay lines for the rate and
    // recomputes every stage; smoothers jump to their targets. A rate that is not usable
    // (IsUsableSampleRate) changes nothing.
    void SetSampleRate(double fs);

    static ControlRange Range(int32_t index);

    // The smoothed chorus or vibrato controls of one sample.
    struct ChorusControls {
        double depth, centre, smoothing, rate;
    };
    // Block hooks of AmpEngine: the chain up to the cabinet, then the cabinet, the chorus
    // and the mix with the smoothed values of the same sample.
    struct Carry {
        double x, n;
        ChorusControls chorus;
        double wet, dry;
    };
    Carry ProcessFront(double x);
    double ProcessBack(const Carry& c);
    double ProcessSample(double x) { return ProcessBack(ProcessFront(x)); }
    // The block path: the front in two loops over the chunk, then the back.
    void RunChunk(const double* x, double* y, double* e, int32_t n);
    // The drive stage's biased clip on one sample; n is the noise added to its states.
    double ProcessBiasedClipStage(double x, double n);
    // The chorus or vibrato on one sample (the chorus delay line steps in ProcessSample).
    double ProcessChorusStage(double x, double n);

    // Read-only views for tests, tools and benchmarks.
    double DryTarget() const { return mSm.target[kSmDry]; }
    double WetTarget() const { return mSm.target[kSmWet]; }
    double CrossfadeTarget() const { return mSm.target[kSmCrossfade]; }
    double OutputGainTarget() const { return mSm.target[kSmOutput]; }
    double NetworkGainTarget() const { return mSm.target[kSmNetGain]; }
    FirstOrderSection NetworkSectionTarget() const { return SectionTarget(kSmVol0); }
    double PreGainTarget() const { return mSm.target[kSmPreGain]; }
    double PostGainTarget() const { return mSm.target[kSmPostGain]; }
    double LfoRateTarget() const { return mSm.target[kSmLfoRate]; }
    double CentreTarget() const { return mSm.target[kSmCentre]; }
    double DepthTarget() const { return mSm.target[kSmDepth]; }
    double LfoValue() const { return mS.triangle; }
    double ModulationSmoothingTarget() const { return mSm.target[kSmModSmoothing]; }
    // Directly written drive-stage coefficients.
    double Threshold() const { return mThreshold; }
    double DriveGain() const { return mDriveGain; }
    double ClipMix() const { return mClipMix; }
    double TableDrive() const { return mTableDrive; }
    double BiasSensitivity() const { return mBiasSensitivity; }
    TwoCoefficients LowShelf() const { return mLowShelf; }
    TwoCoefficients DriveLowpass() const { return mDriveLowpass; }
    int32_t CabinetLineSize() const { return mCabinetLine.size; }
    int32_t ChorusLineSize() const { return mChorusLine.size; }
    int32_t ChorusReadBase() const { return mChorusReadBase; }
    bool HasDelayLines() const { return IsDspBufferReady(mCabinetLine) && IsDspBufferReady(mChorusLine); }
    double MaximumCabinetDelaySeconds() const { return mMaxCabinetDelay; }
    // The delay of the newest chorus read in samples (o + read base + 1 at most).
    int32_t LastChorusReadOffset() const { return mLastChorusRead; }
    // Drive stage output of the last sample and what the crossfade passed on.
    double LastDriveOutput() const { return mLastDrive; }
    double LastCrossfadeOutput() const { return mLastCrossfade; }

private:
    friend class AmpEngine<QpnTubelineClean>;  // the shared stages and block paths

    enum Smoothed : int32_t {
        kSmBypass = 0, kSmOutput, kSmNetGain, kSmVol0, kSmVol1, kSmVol2, kSmPreGain, kSmPostGain,
        kSmCrossfade, kSmTone0, kSmTone9 = kSmTone0 + 8, kSmLfoRate, kSmModSmoothing, kSmCentre,
        kSmDepth, kSmDry, kSmWet, kSmCount
    };
    static_assert(kSmCount == kSmootherCount);

    void ComputeStage(int32_t index);
    void ComputeVolumeNetwork();
    void ComputeDistortion();
    void ComputeToneStack();
    void ComputeChorus();
    void ComputeModulation();
    void ComputeMix();
    void ComputeInputGain();
    void ClearState();
    ChorusControls ChorusNow() const;
    double ProcessDriveSection(double x, double n, const double* cur);
    double ProcessBiasedClipStage(double x, double n, const double* cur);
    Carry ProcessPowerSection(double d2, double n, const double* cur);
    double ProcessChorusStage(double x, double n, const ChorusControls& k);

    std::array<int16_t, kCleanControlCount> mControls{};
    SmootherBank<kSmootherCount> mSm{};
    ToneStackCoefficients mTone{};  // only c8, which is direct; the rest are read from smoothers

    // Directly written coefficients.
    TwoCoefficients mInputHighpass, mLowShelf, mDriveLowpass, mClipLowpass, mPowerLowpass;
    double mBiasSmoothing = 0, mBiasSensitivity = 0, mThreshold = 1, mDriveGain = 0, mClipMix = 0,
           mTableDrive = 0;
    double mPowerHighpass = 0, mOutHighpass1 = 0, mOutHighpass2 = 0;
    double mComparatorFeedback = 0, mComparatorSmoothing = 0;
    Section mChorusLowpass;
    double mChorusHighpass = 0;
    TableRecord mCompression;
    int32_t mChorusReadBase = 0;

    // Sample state.
    struct State {
        double in = 0, shelf = 0, lp = 0, reg = 0;
        double bias = 0, clipLp = 0;
        ToneStackState tone;
        double vol = 0, plp = 0, php = 0, o1 = 0, o2 = 0;
        CabinetState cab;
        double triangle = 0, mod = 0, direction = 0, comparator = 0;
        double cx1 = 0, cx2 = 0, cy1 = 0, cy2 = 0, chp = 0;
    } mS;
    DspBuffer mChorusLine;
    int32_t mLastChorusRead = 0;
    double mLastDrive = 0, mLastCrossfade = 0;
    double mRows[kChunk][kSmootherCount] = {};  // smoothed values per sample of a chunk
};

}  // namespace ampsim
