// The CRUNCH amp engine: two table stages around a gain network that depends on the type
// (Normal, Bright), a tone stack, a balanced output stage whose bias follows the signal (sag)
// inside a presence feedback loop, a level-following gain stage and the speaker cabinet. It
// runs entirely at the sample rate.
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

namespace ampsim {

enum CrunchControl : int32_t {
    kCrunchType = 0, kCrunchGain, kCrunchTreble, kCrunchMiddle, kCrunchBass, kCrunchPresence,
    kCrunchOutput, kCrunchCabinetType, kCrunchCabinetTapGain, kCrunchCabinetVariant,
    kCrunchInputLevel, kCrunchOutputLevel, kCrunchControlCount
};

enum CrunchType : int32_t { kCrunchNormal = 0, kCrunchBright = 1 };

extern const ToneStackNetwork kCrunchToneStack;

// The gain network of a type at pot position x: two first-order sections and the second
// stage's feedback pair.
struct CrunchGainNetwork {
    FirstOrderCoefficients first, second;
    OnePolePair feedback;
};

class QpnTubelineCrunch : public AmpEngine<QpnTubelineCrunch> {
public:
    static constexpr int32_t kSmootherCount = 19;
    static constexpr AmpControlLayout kLayout = {kCrunchControlCount, kCrunchCabinetType, kCrunchCabinetTapGain,
                                                 kCrunchCabinetVariant, kCrunchInputLevel, kCrunchOutputLevel};

    QpnTubelineCrunch();

    // A rate that is not usable (IsUsableSampleRate) changes nothing.
    void SetSampleRate(double fs);

    static ControlRange Range(int32_t index);
    static CrunchGainNetwork DesignGainNetwork(double fs, int32_t type, double x);

    // Block hooks of AmpEngine: the chain up to the cabinet, then the cabinet and the
    // output level.
    using Carry = CabinetCarry;
    Carry ProcessFront(double x);
    double ProcessBack(const Carry& c) { return ProcessCabinetOutput(c); }
    double ProcessSample(double x) { return ProcessBack(ProcessFront(x)); }

    // Read-only views for tests, tools and benchmarks.
    double OutputGainTarget() const { return mSm.target[kSmOutput]; }
    double InputWeightTarget() const { return mSm.target[kSmInWeight]; }
    double FeedbackWeightTarget() const { return mSm.target[kSmFbWeight]; }
    double FeedbackTracking() const { return mFeedbackTracking; }
    FirstOrderSection GainSectionTarget(int32_t k) const { return SectionTarget(k == 0 ? kSmGain1 : kSmGain2); }
    const ShaperStageB& SecondStage() const { return mSecond; }
    const BalancedShaperStage& BalancedStage() const { return mBalanced; }
    // The signal before the OUTPUT gain and what it became, of the last sample.
    double LastBeforeOutput() const { return mLastBeforeOutput; }
    double LastAfterOutput() const { return mLastAfterOutput; }

private:
    friend struct EngineInternals;  // the per-sample reference of the engine tests
    friend class AmpEngine<QpnTubelineCrunch>;  // the shared stages and block paths

    enum Smoothed : int32_t {
        kSmBypass = 0, kSmOutput, kSmGain1, kSmGain2 = kSmGain1 + 3, kSmTone0 = kSmGain2 + 3,
        kSmInWeight = kSmTone0 + 9, kSmFbWeight, kSmCount
    };
    static_assert(kSmCount == kSmootherCount);

    void ComputeStage(int32_t index);
    void ComputePresence();
    void ClearState();

    std::array<int16_t, kCrunchControlCount> mControls{};
    SmootherBank<kSmootherCount> mSm{};
    ToneStackCoefficients mTone{};  // only c8, which is direct; the rest are read from smoothers

    ShaperStageA mInputStage{};
    ShaperStageB mSecond{};
    BalancedShaperStage mBalanced{};
    EnvelopeGainStage mLevel{};
    const StageCurve* mCurveK1;  // the stages' tables K1, A and K2, as they read them
    const StageCurve* mCurveA;
    const StageCurve* mCurveK2;
    TwoCoefficients mPostHighpass;
    double mSag = 0, mPreHighpass = 0, mFeedbackTracking = 0;

    struct State {
        double in = 0, reg1 = 0, g1 = 0, g2 = 0, second = 0, reg2 = 0;
        ToneStackState tone;
        double preHp = 0, fb = 0, sag = 0, bal0 = 0, bal1 = 0, sum = 0, post = 0;
        EnvelopeGainState level;
        CabinetState cab;
    } mS;
    double mLastBeforeOutput = 0, mLastAfterOutput = 0;
};

}  // namespace ampsim
