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
#include "ampsim/engines/oversampled_amp_engine.h"

namespace ampsim {

enum DriveControl : int32_t {
    kDriveAmpType = 0, kDriveGain, kDriveMaster, kDriveTreble, kDriveMiddle, kDriveBass,
    kDrivePresence, kDriveOutput, kDriveCabinetType, kDriveCabinetTapGain, kDriveCabinetVariant,
    kDriveInputLevel, kDriveOutputLevel, kDriveControlCount
};

enum DriveAmpType : int32_t { kRaw1 = 0, kRaw2, kVintage1, kVintage2, kModern1, kModern2 };

// One row per AMP TYPE. gainNetwork picks gain network 0 or 1. equaliser (2 or 3) sets the
// equaliser's presence column (3: columns 0..4, 2: 1..2.53) and, with voicing 0, 3 takes
// table P2 and tone stack B for P1 and A. voicing is 1 for the Raw and Vintage types, 0 for
// Modern. presenceNetwork 1 takes the presence section from RC network R1..R4 (by equaliser
// and voicing) with a fixed equaliser column, 0 from a fixed filter (by voicing).
struct DriveTypeRow {
    int32_t gainNetwork, equaliser, voicing, presenceNetwork;
};
extern const DriveTypeRow kDriveTypeTable[6];
extern const PotNetwork kDriveGainNetworks[2];
extern const RcNetwork kDrivePresenceNetworks[4];  // R1..R4
extern const ToneStackNetwork kDriveToneStacks[2];  // records A and B

class QpnTubelineDrive : public OversampledAmpEngine<QpnTubelineDrive> {
public:
    static constexpr int32_t kSmootherCount = 27;
    static constexpr AmpControlLayout kLayout = {kDriveControlCount, kDriveCabinetType, kDriveCabinetTapGain,
                                                 kDriveCabinetVariant, kDriveInputLevel, kDriveOutputLevel};

    QpnTubelineDrive();

    // A rate that is not usable (IsUsableSampleRate) changes nothing.
    void SetSampleRate(double fs);

    static ControlRange Range(int32_t index);

    void RunChunk(const double* x, double* y, double* e, int32_t n);  // RunOversampledChunk

    // Read-only views for tests, tools and benchmarks.
    FirstOrderSection GainSectionTarget(int32_t k) const { return SectionTarget(k == 0 ? kSmGain1 : kSmGain2); }
    FirstOrderSection EqualiserSectionTarget(int32_t k) const { return SectionTarget(k == 0 ? kSmEq1 : kSmEq2); }
    FirstOrderSection PresenceSectionTarget() const { return SectionTarget(kSmPresence); }
    double OutputHighpass() const { return mOutHighpass; }
    const BalancedShaperStageB& BalancedStage() const { return mBalanced; }
    const ShaperStageA& Stage(int32_t k) const { return mStages[std::size_t(k)]; }
    bool HasCabinetLine() const { return IsDspBufferReady(mCabinetLine); }

private:
    friend struct EngineInternals;  // the per-sample reference of the engine tests
    friend class AmpEngine<QpnTubelineDrive>;  // the shared stages and block paths
    friend class OversampledAmpEngine<QpnTubelineDrive>;

    enum Smoothed : int32_t {
        kSmBypass = 0, kSmOutput, kSmMaster, kSmGain1, kSmGain2 = kSmGain1 + 3, kSmEq1 = kSmGain2 + 3,
        kSmEq2 = kSmEq1 + 3, kSmPresence = kSmEq2 + 3, kSmTone0 = kSmPresence + 3,
        kSmCount = kSmTone0 + 9  // c0..c7 and c9
    };
    static_assert(kSmCount == kSmootherCount);

    void ComputeStage(int32_t index);
    void ComputeVoicing();
    void ComputeGainNetwork();
    void ComputeEqualiser();
    void ComputePresence();
    void ComputeToneStack();
    void ClearState();
    double ProcessPreampSection(double x, double n, const double* cur);
    double ProcessMainHead(double x, double n);
    double ProcessMainBody(double x, double n, const double* cur);
    double ProcessMainTail(double x, double n, const double* cur);

    std::array<int16_t, kDriveControlCount> mControls{};
    SmootherBank<kSmootherCount> mSm{};
    double mRows[kChunk][SmootherBank<kSmootherCount>::kSize] = {};  // smoothed values per sample of a chunk
    ToneStackCoefficients mTone{};  // only c8, which is direct; the rest are read from smoothers

    std::array<ShaperStageA, 3> mStages{};
    BalancedShaperStageB mBalanced{};
    const StageCurve* mCurveA;  // tables A and D of the stages above, as they read them
    const StageCurve* mCurveD;
    double mPreHighpass = 0, mPreLowpass = 0, mMainLowpass1 = 0, mMainHighpass = 0, mMainLowpass2 = 0;
    double mOutHighpass = 0;
    double mFir[kFirTaps] = {};

    struct State {
        double st1 = 0, preHp = 0, g1 = 0, g2 = 0, preReg = 0, preLp = 0;
        double st2 = 0, lp1 = 0, hp = 0, mainReg = 0, lp2 = 0, st3 = 0;
        ToneStackState tone;
        double eq1 = 0, eq2 = 0, pres = 0, outHp = 0, outReg = 0, bal0 = 0, bal1 = 0;
        double prevP = 0;
        double fir[kFirHistory] = {};
        CabinetState cab;
    } mS;
};

}  // namespace ampsim
