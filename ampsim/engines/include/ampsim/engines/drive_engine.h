// The DRIVE amp engine: six amplifier types over three table-driven single-ended stages, a
// gain network, a tone stack, a presence and treble equaliser read from two-dimensional
// tables, a balanced output stage and the speaker cabinet, on the mono sum of both inputs.
// At 48 kHz and below its middle section runs at twice the rate and a 32-tap FIR brings it
// back down.
//
// Threads: as the CLEAN engine. SetSampleRate and the constructor allocate (set-up path);
// SetKnobValue and the other setters only compute coefficients; the block calls never
// allocate or lock.
#pragma once

#include <array>
#include <cstdint>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/dsp_buffer.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/engines/amp_engine.h"
#include "ampsim/engines/clean_engine.h"

namespace ampsim {

enum DriveControl : int32_t {
    kDriveAmpType = 0, kDriveGain, kDriveMaster, kDriveTreble, kDriveMiddle, kDriveBass,
    kDrivePresence, kDriveOutput, kDriveCabinetType, kDriveCabinetTapGain, kDriveCabinetVariant,
    kDriveInputLevel, kDriveOutputLevel, kDriveControlCount
};

enum DriveAmpType : int32_t { kRaw1 = 0, kRaw2, kVintage1, kVintage2, kModern1, kModern2 };

// One row per AMP TYPE: gain network n, equaliser t, voicing s, presence network r.
struct DriveTypeRow {
    int32_t n, t, s, r;
};
extern const DriveTypeRow kDriveTypeTable[6];
extern const PotNetwork kDriveGainNetworks[2];
extern const RcNetwork kDrivePresenceNetworks[4];  // R1..R4
extern const ToneStackNetwork kDriveToneStacks[2];  // records A and B

class QpnTubelineDrive : public AmpEngine<QpnTubelineDrive> {
public:
    static constexpr int32_t kSmootherCount = 27;

    QpnTubelineDrive();
    ~QpnTubelineDrive();
    QpnTubelineDrive(const QpnTubelineDrive&) = delete;
    QpnTubelineDrive& operator=(const QpnTubelineDrive&) = delete;

    // A rate that is not usable (IsUsableSampleRate) changes nothing.
    void SetSampleRate(double fs);
    // Controls are limited to their ranges here; indexes outside 0..12 are ignored.
    void SetKnobValue(int32_t index, int32_t value);
    void SetBypassTarget(double value) { mSm.target[kSmBypass] = value; }
    void SetSmoothingActive(bool on) { mSmoothingActive = on; }

    static ControlRange Range(int32_t index);

    // Block hooks of AmpEngine: the chain up to the cabinet, then the cabinet and the
    // output level.
    struct Carry {
        double x, n;
    };
    void AdvanceSmoothers();
    Carry ProcessFront(double x);
    double ProcessBack(const Carry& c);
    double ProcessSample(double x) { return ProcessBack(ProcessFront(x)); }
    void RunChunk(const double* x, double* y, double* e, int32_t n) { RunOversampledChunk(x, y, e, n); }
    double BypassMix() const { return mSm.current[kSmBypass]; }

    // Read-only views for tests, tools and benchmarks.
    double SampleRate() const { return mFs; }
    int32_t Oversampling() const { return mQ; }
    int16_t Control(int32_t index) const { return mControls[std::size_t(index)]; }
    bool SmoothingActive() const { return mSmoothingActive; }
    double InputGain() const { return mInputGain; }
    double OutputLevel() const { return mOutputLevel; }
    double MasterTarget() const { return mSm.target[kSmMaster]; }
    double OutputGainTarget() const { return mSm.target[kSmOutput]; }
    FirstOrderSection GainSectionTarget(int32_t k) const { return SectionTarget(k == 0 ? kSmGain1 : kSmGain2); }
    FirstOrderSection EqualiserSectionTarget(int32_t k) const { return SectionTarget(k == 0 ? kSmEq1 : kSmEq2); }
    FirstOrderSection PresenceSectionTarget() const { return SectionTarget(kSmPresence); }
    double OutputHighpass() const { return mOutHighpass; }
    const BalancedShaperStageB& BalancedStage() const { return mBalanced; }
    const ShaperStageA& Stage(int32_t k) const { return mStages[std::size_t(k)]; }
    double ToneTarget(int32_t k) const { return k == 8 ? mTone.c[8] : mSm.target[std::size_t(kSmTone0 + (k < 8 ? k : 8))]; }
    // Number of middle-section runs since the last SetSampleRate.
    int64_t MainSectionRuns() const { return mMainRuns; }
    bool HasCabinetLine() const { return IsDspBufferReady(mCabinetLine); }

private:
    friend struct EngineInternals;  // the per-sample reference of the engine tests
    friend class AmpEngine<QpnTubelineDrive>;  // its oversampled block path

    enum Smoothed : int32_t {
        kSmBypass = 0, kSmOutput, kSmMaster, kSmGain1, kSmGain2 = kSmGain1 + 3, kSmEq1 = kSmGain2 + 3,
        kSmEq2 = kSmEq1 + 3, kSmPresence = kSmEq2 + 3, kSmTone0 = kSmPresence + 3,
        kSmCount = kSmTone0 + 9  // c0..c7 and c9
    };
    static_assert(kSmCount == kSmootherCount);

    FirstOrderSection SectionTarget(int32_t first) const {
        return {mSm.target[std::size_t(first)], mSm.target[std::size_t(first + 1)], mSm.target[std::size_t(first + 2)]};
    }
    FirstOrderSection SectionCurrent(int32_t first) const {
        return {mSm.current[std::size_t(first)], mSm.current[std::size_t(first + 1)],
                mSm.current[std::size_t(first + 2)]};
    }
    void SetSectionTarget(int32_t first, const FirstOrderCoefficients& c);
    void ComputeStage(int32_t index);
    void ComputeVoicing();
    void ComputeCabinet();
    void ClearState();
    double ProcessPreampSection(double x, double n);
    double ProcessMainSection(double x);

    double mFs = 44100.0;
    int32_t mQ = 1;
    std::array<int16_t, kDriveControlCount> mControls{};
    bool mSmoothingActive = false;
    SmootherBank<kSmootherCount> mSm{};
    ToneStackCoefficients mTone{};  // c8 is direct

    double mInputGain = 0, mOutputLevel = 0;
    std::array<ShaperStageA, 3> mStages{};
    BalancedShaperStageB mBalanced{};
    const StageCurve* mCurveA;  // tables A and D of the stages above, as they read them
    const StageCurve* mCurveD;
    double mPreHighpass = 0, mPreLowpass = 0, mMainLowpass1 = 0, mMainHighpass = 0, mMainLowpass2 = 0;
    double mOutHighpass = 0;
    double mFir[kFirTaps] = {};
    CabinetStage mCabinet;
    double mMaxCabinetDelay = 0;

    struct State {
        double st1 = 0, preHp = 0, g1 = 0, g2 = 0, preReg = 0, preLp = 0;
        double st2 = 0, lp1 = 0, hp = 0, mainReg = 0, lp2 = 0, st3 = 0;
        ToneStackState tone;
        double eq1 = 0, eq2 = 0, pres = 0, outHp = 0, outReg = 0, bal0 = 0, bal1 = 0;
        double prevP = 0;
        double fir[kFirHistory] = {};
        CabinetState cab;
    } mS;
    DspBuffer mCabinetLine;
    NoiseSource mNoise;
    int64_t mMainRuns = 0;
};

}  // namespace ampsim
