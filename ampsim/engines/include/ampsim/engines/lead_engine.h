// The LEAD amp engine: two input types (High through a table stage with a slow tracking term,
// Low past it), a gain network, two table stages, a tone stack and a balanced output stage in
// a presence feedback loop, then the speaker cabinet. Its middle section runs at twice the
// rate at 48 kHz and below, brought back down by the 32-tap FIR.
//
// Threads: as the CLEAN engine.
#pragma once

#include <array>
#include <cstdint>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/dsp_buffer.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/engines/amp_engine.h"
#include "ampsim/engines/oversampled_amp_engine.h"

namespace ampsim {

enum LeadControl : int32_t {
    kLeadType = 0, kLeadGain, kLeadMaster, kLeadTreble, kLeadMiddle, kLeadBass, kLeadPresence,
    kLeadOutput, kLeadCabinetType, kLeadCabinetTapGain, kLeadCabinetVariant, kLeadInputLevel,
    kLeadOutputLevel, kLeadControlCount
};

enum LeadType : int32_t { kLeadHigh = 0, kLeadLow = 1 };

extern const PotNetwork kLeadGainNetwork;
extern const RcNetwork kLeadPresenceNetwork;
extern const ToneStackNetwork kLeadToneStack;

class QpnTubelineLead : public OversampledAmpEngine<QpnTubelineLead> {
public:
    static constexpr int32_t kSmootherCount = 23;
    static constexpr AmpControlLayout kLayout = {kLeadControlCount, kLeadCabinetType, kLeadCabinetTapGain,
                                                 kLeadCabinetVariant, kLeadInputLevel, kLeadOutputLevel};

    QpnTubelineLead();

    // A rate that is not usable (IsUsableSampleRate) changes nothing.
    void SetSampleRate(double fs);

    static ControlRange Range(int32_t index);

    void RunChunk(const double* x, double* y, double* e, int32_t n);  // RunOversampledChunk

    // Read-only views for tests, tools and benchmarks.
    double StageWeightTarget() const { return mSm.target[kSmStageWeight]; }
    double DirectWeightTarget() const { return mSm.target[kSmDirectWeight]; }
    double TrackingWeightTarget() const { return mSm.target[kSmTrackingWeight]; }
    double InputWeightTarget() const { return mSm.target[kSmInWeight]; }
    double FeedbackWeightTarget() const { return mSm.target[kSmFbWeight]; }
    double FeedbackTracking() const { return mFeedbackTracking; }
    FirstOrderSection GainSectionTarget(int32_t k) const { return SectionTarget(k == 0 ? kSmGain1 : kSmGain2); }
    const BalancedShaperStageB& BalancedStage() const { return mBalanced; }
    const ShaperStageB& StageC(int32_t k) const { return k == 0 ? mC1 : mC2; }
    // What the last sample fed the gain network and the tracking signal.
    double LastNetworkInput() const { return mLastNetworkInput; }
    double LastTracking() const { return mS.track; }

private:
    friend struct EngineInternals;  // the per-sample reference of the engine tests
    friend class AmpEngine<QpnTubelineLead>;  // the shared stages and block paths
    friend class OversampledAmpEngine<QpnTubelineLead>;

    enum Smoothed : int32_t {
        kSmBypass = 0, kSmMaster, kSmOutput, kSmStageWeight, kSmDirectWeight, kSmTrackingWeight,
        kSmGain1, kSmGain2 = kSmGain1 + 3, kSmTone0 = kSmGain2 + 3, kSmInWeight = kSmTone0 + 9,
        kSmFbWeight, kSmCount
    };
    static_assert(kSmCount == kSmootherCount);

    void ComputeStage(int32_t index);
    void ClearState();
    double ProcessPreampSection(double x, double n, const double* cur);
    double ProcessMainHead(double x, double n);
    double ProcessMainBody(double x, double n, const double* cur);
    double ProcessMainTail(double x, double n, const double* cur);

    std::array<int16_t, kLeadControlCount> mControls{};
    SmootherBank<kSmootherCount> mSm{};
    double mRows[kChunk][SmootherBank<kSmootherCount>::kSize] = {};  // smoothed values per sample of a chunk
    ToneStackCoefficients mTone{};  // only c8, which is direct; the rest are read from smoothers

    TwoCoefficients mInputLowpass, mLowShelf;
    ShaperStageA mInputStage{};
    ShaperStageB mC1{}, mC2{};
    BalancedShaperStageB mBalanced{};
    const StageCurve* mCurveA;  // the stages' tables A, L1 and L2, as they read them
    const StageCurve* mCurveL1;
    const StageCurve* mCurveL2;
    double mTrackingCoefficient = 0, mOutHighpass = 0, mOutLowpass = 0, mFeedbackTracking = 0;
    double mFir[kFirTaps] = {};

    struct State {
        double inLp = 0, inStage = 0, track = 0, g1 = 0, g2 = 0, preReg = 0;
        double c1 = 0, shelf = 0, mainReg = 0, c2 = 0;
        ToneStackState tone;
        double hp = 0, lp = 0, outReg = 0, fb = 0, bal0 = 0, bal1 = 0;
        double prevP = 0;
        double fir[kFirHistory] = {};
        CabinetState cab;
    } mS;
    double mLastNetworkInput = 0;
};

}  // namespace ampsim
