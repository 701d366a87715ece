// What the amp engines share: the block loop (level detectors, the smoothed bypass mix, the
// host-bypass path and the four meter levels) and the stages every engine builds the same
// way (sample-rate set-up, controls and smoothers, tone stack, cabinet). An engine derives
// from AmpEngine<Engine> (or from OversampledAmpEngine<Engine>, which builds on it) and
// supplies its voicing: the control layout kLayout and ranges Range(), ComputeStage(index),
// ClearState(), a Carry record and ProcessFront(x) and ProcessBack(carry), the two halves of
// its per-sample chain.
// Its smoother bank mSm of kSmootherCount (bypass mix first), tone-stack coefficients mTone
// and sample state mS (with .tone and .cab) are read here by name.
//
// Threads: everything here runs on the audio thread and neither allocates nor locks, except
// StartSampleRate, FinishSampleRate and SetDetectorRate, which belong to the set-up path
// (SetSampleRate).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/dsp_buffer.h"
#include "ampsim/dsp/noise.h"
#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/cabinet_tables.h"
#include "wmq/dsp/dsp_guards.h"
#include "wmq/dsp/level_detector.h"

namespace ampsim {

struct ControlRange {
    int16_t min, max, def;
};

// Ranges that recur between the engines.
inline constexpr ControlRange kKnobRange{.min = 0, .max = 100, .def = 50};
inline constexpr ControlRange kOutputRange{.min = 0, .max = 127, .def = 64};
// The tap-gain control has no range of its own.
inline constexpr ControlRange kCabinetTapGainRange{
    .min = std::numeric_limits<int16_t>::min(), .max = std::numeric_limits<int16_t>::max(), .def = 2};
inline constexpr ControlRange kCabinetVariantRange{.min = 0, .max = 1, .def = 0};
inline constexpr ControlRange kInputLevelRange{.min = 40, .max = 88, .def = 64};
// The output level is held to the values whose 0.5 dB step index 2c - 128 fits 16 bits.
inline constexpr ControlRange kOutputLevelRange{.min = -16320, .max = 16447, .def = 64};

// An engine's ranges, one per control, written by control name; every row set has max > min.
template <std::size_t N>
using ControlRanges = std::array<ControlRange, N>;
template <std::size_t N>
constexpr bool EveryRangeSet(const ControlRanges<N>& r) {
    return std::all_of(r.begin(), r.end(), [](const ControlRange& c) { return c.max > c.min; });
}
// The range of control i; {0, 0, 0} outside the table.
template <std::size_t N>
constexpr ControlRange RangeAt(const ControlRanges<N>& r, int32_t i) {
    return i >= 0 && std::size_t(i) < N ? r[std::size_t(i)] : ControlRange{0, 0, 0};
}

// Where an engine keeps the controls the shared stages read. The cabinet controls come
// right before the two levels; set-up designs every control below the input level.
struct AmpControlLayout {
    int32_t count, cabinetType, cabinetTapGain, cabinetVariant, inputLevel, outputLevel;
};

// Input gain of an input-level control: (dbIndexToGainAmp(c, 4) >> 2) / 32768.
inline double InputLevelGain(int16_t control) {
    return static_cast<int16_t>(dbIndexToGainAmp(control, 4) >> 2) / 32768.0;
}

// Output gain of an output-level control: 0.5 dB steps around 64, halved.
inline double OutputLevelGain(int16_t control) {
    return HalfDbStepGain(static_cast<int16_t>(2 * control - 128)) * 0.5;
}

enum AmpMeter : int32_t { kMeterIn0 = 0, kMeterIn1, kMeterOut0, kMeterOut1, kAmpMeterCount };

// Output samples below this magnitude (2^-126) are written as 0.
inline constexpr double kFlushBelow = 1.1754943508222875e-38;

// Rates an engine accepts (the cores' common rule); other rates leave an engine as it was.
using wmq::IsUsableSampleRate;
// Host bypass keeps feeding silence to a detector pair until both levels fall below 2^-11.
inline constexpr double kBypassMeterFloor = 1.0 / 2048.0;

inline float FlushToFloat(double v) {
    return std::fabs(v) < kFlushBelow ? 0.0f : static_cast<float>(v);
}

template <typename Engine>
class AmpEngine {
public:
    // Samples per pass of the block loop.
    static constexpr int32_t kChunk = 64;

    AmpEngine() = default;
    ~AmpEngine() { FreeDspBuffer(&mCabinetLine); }
    AmpEngine(const AmpEngine&) = delete;
    AmpEngine& operator=(const AmpEngine&) = delete;

    // Controls are limited to their ranges here; indexes outside the layout are ignored.
    void SetKnobValue(int32_t index, int32_t value) {
        Engine& engine = static_cast<Engine&>(*this);
        if (index < 0 || index >= Engine::kLayout.count) return;
        const ControlRange r = Engine::Range(index);
        engine.mControls[std::size_t(index)] = static_cast<int16_t>(std::clamp<int32_t>(value, r.min, r.max));
        engine.ComputeStage(index);
    }
    void SetBypassTarget(double value) { static_cast<Engine&>(*this).mSm.target[0] = value; }
    void SetSmoothingActive(bool on) { mSmoothingActive = on; }
    double BypassMix() const { return static_cast<const Engine&>(*this).mSm.current[0]; }

    // One step of the smoothers while they move. (The block paths step a chunk at a time:
    // StartSmoothing, StepSmoothers with the plan, FinishSmoothing.)
    void AdvanceSmoothers() {
        if (mSmoothingActive && StepSmoothers(static_cast<Engine&>(*this).mSm)) mSmoothingActive = false;
    }

    // Read-only views for tests, tools and benchmarks.
    double SampleRate() const { return mFs; }
    bool SmoothingActive() const { return mSmoothingActive; }
    double InputGain() const { return mInputGain; }
    double OutputLevel() const { return mOutputLevel; }  // 0 in CLEAN, whose mix holds it
    // Tone-stack coefficient c0..c9 as designed: c8 direct, the others smoothers' targets.
    double ToneTarget(int32_t k) const {
        const Engine& engine = static_cast<const Engine&>(*this);
        return k == 8 ? engine.mTone.c[8] : engine.mSm.target[std::size_t(Engine::kSmTone0 + (k < 8 ? k : 8))];
    }
    const CabinetStage& Cabinet() const { return mCabinet; }
    int16_t Control(int32_t index) const { return static_cast<const Engine&>(*this).mControls[std::size_t(index)]; }

    // Channel 0 and channel k are processed (the core passes channel count - 1, so a mono
    // instance uses channel 0 twice); a non-finite input sample is read as silence. The
    // buffers may alias: each chunk is read before any of it is written. The engine runs
    // over a chunk at a time (RunChunk), then the meters and the bypass mix, so each loop
    // keeps its own states in flight across samples. The meters report the detectors' peak
    // envelopes only, so the detectors skip their RMS.
    void ProcessBlock(const float* const* inputs, float* const* outputs, int32_t count, int32_t k) {
        Engine& engine = static_cast<Engine&>(*this);
        for (auto& d : mDetectors) d.StartBlock(count);
        double l[kChunk], r[kChunk], lo[kChunk], ro[kChunk], x[kChunk], y[kChunk], e[kChunk];
        for (int32_t at = 0; at < count; at += kChunk) {
            const int32_t n = count - at < kChunk ? count - at : kChunk;
            for (int32_t i = 0; i < n; ++i) {
                l[i] = wmq::FiniteOrSilence(inputs[0][at + i]);
                r[i] = wmq::FiniteOrSilence(inputs[k][at + i]);
                x[i] = l[i] + r[i];
            }
            engine.RunChunk(x, y, e, n);
            for (int32_t i = 0; i < n; ++i) {
                lo[i] = e[i] * l[i] + (1 - e[i]) * y[i];
                ro[i] = e[i] * r[i] + (1 - e[i]) * y[i];
                outputs[0][at + i] = FlushToFloat(lo[i]);
                outputs[k][at + i] = FlushToFloat(ro[i]);
            }
            mDetectors[kMeterIn0].AnalyzePeakBlock(l, n);
            mDetectors[kMeterIn1].AnalyzePeakBlock(r, n);
            mDetectors[kMeterOut0].AnalyzePeakBlock(lo, n);
            mDetectors[kMeterOut1].AnalyzePeakBlock(ro, n);
        }
        CopyLevels();
    }

    // The engine over n samples of the mono sum x: its output y and the bypass mix e of each
    // sample. The front of the chain (everything before the cabinet, smoothers stepped per
    // sample) runs over the chunk first, then the cabinet over what the front passed on in
    // its Carry; each loop is short enough for the processor to overlap successive samples.
    // ProcessSample(x) is ProcessBack(ProcessFront(x)), the same values one at a time.
    void RunChunk(const double* x, double* y, double* e, int32_t n) {
        Engine& engine = static_cast<Engine&>(*this);
        typename Engine::Carry c[kChunk];
        SmootherPlan<Engine::kSmootherCount> plan;
        const bool moving = StartSmoothing(plan);
        for (int32_t i = 0; i < n; ++i) {
            if (moving) StepSmoothers(engine.mSm, plan);
            c[i] = engine.ProcessFront(x[i]);
            e[i] = engine.BypassMix();
        }
        FinishSmoothing(moving);
        for (int32_t i = 0; i < n; ++i) y[i] = engine.ProcessBack(c[i]);
    }

    // Host bypass: each input goes to its own output (a sum of both would make a mono
    // instance 6 dB louder and fold stereo). The engine does not run; its states keep their
    // values, and the meters fall towards silence.
    void ProcessBypassed(const float* const* inputs, float* const* outputs, int32_t count, int32_t k) {
        for (auto& d : mDetectors) d.StartBlock(count);
        const bool feed0 = !(mDetectors[kMeterIn0].mPeakEnvelope < kBypassMeterFloor &&
                             mDetectors[kMeterOut0].mPeakEnvelope < kBypassMeterFloor);
        const bool feed1 = !(mDetectors[kMeterIn1].mPeakEnvelope < kBypassMeterFloor &&
                             mDetectors[kMeterOut1].mPeakEnvelope < kBypassMeterFloor);
        static constexpr double kSilence[kChunk] = {};
        for (int32_t at = 0; at < count; at += kChunk) {
            const int32_t n = count - at < kChunk ? count - at : kChunk;
            if (feed0) {
                mDetectors[kMeterIn0].AnalyzePeakBlock(kSilence, n);
                mDetectors[kMeterOut0].AnalyzePeakBlock(kSilence, n);
            }
            if (feed1) {
                mDetectors[kMeterIn1].AnalyzePeakBlock(kSilence, n);
                mDetectors[kMeterOut1].AnalyzePeakBlock(kSilence, n);
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            const double l = wmq::FiniteOrSilence(inputs[0][i]);
            const double r = wmq::FiniteOrSilence(inputs[k][i]);
            outputs[0][i] = FlushToFloat(l);
            outputs[k][i] = FlushToFloat(r);
        }
        CopyLevels();
    }

    void ResetDetectors() {
        for (auto& d : mDetectors) d.Reset();
    }

    float MeterLevel(int32_t meter) const { return mLevels[std::size_t(meter)]; }

protected:
    // The cabinet's input and the sample's noise, passed from the front of the chain to the
    // back.
    struct CabinetCarry {
        double x, n;
    };

    // Every control at its default (construction).
    void SetDefaultControls() {
        Engine& engine = static_cast<Engine&>(*this);
        for (int32_t i = 0; i < Engine::kLayout.count; ++i) engine.mControls[std::size_t(i)] = Engine::Range(i).def;
    }

    // Set-up path, first half of SetSampleRate: false for a rate that is not usable
    // (IsUsableSampleRate), which changes nothing. Otherwise the new rate and oversampling
    // factor (2 at 48 kHz and below where the engine oversamples), the engine's ClearState,
    // the cabinet line reallocated for the rate and the cabinet's fixed parts.
    bool StartSampleRate(double fs, bool oversampled) {
        if (!IsUsableSampleRate(fs)) return false;
        Engine& engine = static_cast<Engine&>(*this);
        mFs = fs;
        mQ = oversampled && fs <= 48000 ? 2 : 1;
        engine.ClearState();
        ClearDspBuffer(&mCabinetLine);
        // A line that cannot be had stays empty: reads give 0 and writes are dropped.
        AllocateDspBuffer(static_cast<int32_t>(fs * mMaxCabinetDelay + 0.5), &mCabinetLine);
        mCabinet.writeOffset = 0;
        mCabinet.P = DesignAllpassCoefficient(fs, 100);
        return true;
    }

    // The input gain and output level from their controls (they change at set-up only).
    void SetLevels() {
        const Engine& engine = static_cast<const Engine&>(*this);
        mInputGain = InputLevelGain(engine.mControls[std::size_t(Engine::kLayout.inputLevel)]);
        mOutputLevel = OutputLevelGain(engine.mControls[std::size_t(Engine::kLayout.outputLevel)]);
    }

    // Set-up path, second half: every control below the input level designed, smoothers at
    // their targets, detectors at the new rate.
    void FinishSampleRate() {
        Engine& engine = static_cast<Engine&>(*this);
        for (int32_t i = 0; i < Engine::kLayout.inputLevel; ++i) engine.ComputeStage(i);
        InitSmoothers(mFs, kSmootherFrequency, kSmootherStep, engine.mSm);
        SetDetectorRate(mFs);
    }

    // The cabinet of the type and variant controls, and its tap gain alone.
    const CabinetEntry& SelectedCabinet() const {
        const Engine& engine = static_cast<const Engine&>(*this);
        return SelectCabinetEntry(engine.mControls[std::size_t(Engine::kLayout.cabinetType)],
                                  engine.mControls[std::size_t(Engine::kLayout.cabinetVariant)]);
    }
    double CabinetTapGainControl() const {
        return static_cast<const Engine&>(*this).mControls[std::size_t(Engine::kLayout.cabinetTapGain)];
    }
    void DesignCabinet() { DesignCabinetStage(mFs, SelectedCabinet(), CabinetTapGainControl(), mCabinet); }
    void UpdateCabinetTapGain() { SetCabinetTapGain(SelectedCabinet(), CabinetTapGainControl(), mCabinet); }

    // A first-order section's three smoothers from first on: targets and current values.
    void SetSectionTarget(int32_t first, const FirstOrderCoefficients& c) {
        double* t = static_cast<Engine&>(*this).mSm.target + first;
        const FirstOrderSection s = SplitFirstOrderCoefficients(c);
        t[0] = s.c0;
        t[1] = s.c1;
        t[2] = s.c2;
    }
    FirstOrderSection SectionTarget(int32_t first) const {
        const double* t = static_cast<const Engine&>(*this).mSm.target + first;
        return {t[0], t[1], t[2]};
    }
    FirstOrderSection SectionCurrent(int32_t first) const {
        const double* c = static_cast<const Engine&>(*this).mSm.current + first;
        return {c[0], c[1], c[2]};
    }

    // Tone stack of the bass, middle and treble controls through network at rate fs, its
    // coefficients l0 and l1 scaled: c0..c7 and c9 into the smoothers from Engine::kSmTone0
    // on, c8 direct.
    void SetToneStackTargets(double fs, const ToneStackNetwork& network, int16_t bass, int16_t middle,
                             int16_t treble, double scale) {
        Engine& engine = static_cast<Engine&>(*this);
        ToneStackDesign d = DesignToneStack(fs, network, {bass / 100.0, middle / 100.0, treble / 100.0});
        d.l[0] *= scale;
        d.l[1] *= scale;
        const ToneStackCoefficients c = MapToneStackCoefficients(d);
        for (int32_t k = 0; k < 8; ++k) engine.mSm.target[std::size_t(Engine::kSmTone0 + k)] = c.c[k];
        engine.mTone.c[8] = c.c[8];
        engine.mSm.target[Engine::kSmTone0 + 8] = c.c[9];
    }

    // The tone stack on one sample with the smoothed values current (c8 is mTone's); +n on
    // its states.
    double ProcessToneStack(double x, double n, const double* current) {
        Engine& engine = static_cast<Engine&>(*this);
        const double* c = current + Engine::kSmTone0;
        const double y = ProcessSplitBandStage(x, c, engine.mTone.c[8], c[8], engine.mS.tone);
        ToneStackState& t = engine.mS.tone;
        t.s1 += n, t.s2 += n, t.s3 += n, t.s4 += n;
        return y;
    }

    // The cabinet on one sample; +n on its states. The caller steps its line.
    double ProcessCabinet(double x, double n) {
        CabinetState& cab = static_cast<Engine&>(*this).mS.cab;
        const double y = ProcessTwoTapDelayStage(x, mCabinet, cab, mCabinetLine);
        AddCabinetNoise(cab, n);
        return y;
    }

    // The cabinet and the output level: the back of the DRIVE, LEAD and CRUNCH chains.
    double ProcessCabinetOutput(const CabinetCarry& c) {
        const double b = ProcessCabinet(c.x, c.n);
        StepDelay(mCabinetLine);
        return sat(b * mOutputLevel * 16);
    }

    // ProcessCabinetOutput over count samples: the cabinet inputs x[i] with the noise n[i]
    // give y[i] (x and y may be the same array).
    void ProcessCabinetOutputs(const double* x, const double* n, double* y, int32_t count) {
        ProcessTwoTapDelayBlock(x, n, y, count, mCabinet, static_cast<Engine&>(*this).mS.cab, mCabinetLine);
        for (int32_t i = 0; i < count; ++i) y[i] = sat(y[i] * mOutputLevel * 16);
    }

    // The smoothers over a chunk in which no target changes: AdvanceSmoothers per sample as
    // a prepared plan, their arrival checked once after the chunk (steps of an arrived bank
    // change nothing). False when they do not move.
    template <typename Plan>
    bool StartSmoothing(Plan& plan) {
        if (!mSmoothingActive) return false;
        PrepareSmootherSteps(static_cast<Engine&>(*this).mSm, plan);
        return true;
    }
    void FinishSmoothing(bool moving) {
        if (moving && SmoothersArrived(static_cast<Engine&>(*this).mSm)) mSmoothingActive = false;
    }

    // Set-up path: new rate for the detectors, meter levels back to 0.
    void SetDetectorRate(double fs) {
        for (auto& d : mDetectors) d.SetSampleRate(fs);
        mLevels.fill(0.0f);
    }

    double mFs = 44100.0;
    int32_t mQ = 1;  // the middle section's oversampling factor
    bool mSmoothingActive = false;
    double mInputGain = 0, mOutputLevel = 0;
    double mMaxCabinetDelay = MaximumCabinetDelay();
    CabinetStage mCabinet;
    DspBuffer mCabinetLine;
    NoiseSource mNoise;

private:
    void CopyLevels() {
        for (std::size_t m = 0; m < mDetectors.size(); ++m)
            mLevels[m] = static_cast<float>(mDetectors[m].mPeakEnvelope);
    }

    std::array<wmq::ZLevelDetector, kAmpMeterCount> mDetectors{
        wmq::ZLevelDetector(44100.0), wmq::ZLevelDetector(44100.0), wmq::ZLevelDetector(44100.0),
        wmq::ZLevelDetector(44100.0)};
    std::array<float, kAmpMeterCount> mLevels{};
};

}  // namespace ampsim
