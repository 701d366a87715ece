// The block loop shared by the amp engines: level detectors, the smoothed bypass mix, the
// host-bypass path and the four meter levels. An engine derives from AmpEngine<Engine> and
// supplies AdvanceSmoothers(), BypassMix(), a Carry record and ProcessFront(x) and
// ProcessBack(carry), the two halves of its per-sample chain.
//
// Threads: everything here runs on the audio thread and neither allocates nor locks, except
// SetDetectorRate, which belongs to the set-up path (SetSampleRate).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "ampsim/dsp/primitives.h"
#include "wmq/dsp/dsp_guards.h"
#include "wmq/dsp/level_detector.h"

namespace ampsim {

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

    // Channel 0 and channel k are processed (the core passes channel count - 1, so a mono
    // instance uses channel 0 twice). The buffers may alias: each chunk is read before any
    // of it is written. The engine runs over a chunk at a time (RunChunk), then the meters
    // and the bypass mix, so each loop keeps its own states in flight across samples.
    void ProcessBlock(const float* const* inputs, float* const* outputs, int32_t count, int32_t k) {
        Engine& engine = static_cast<Engine&>(*this);
        for (auto& d : mDetectors) d.StartBlock(count);
        double l[kChunk], r[kChunk], lo[kChunk], ro[kChunk], x[kChunk], y[kChunk], e[kChunk];
        for (int32_t at = 0; at < count; at += kChunk) {
            const int32_t n = count - at < kChunk ? count - at : kChunk;
            for (int32_t i = 0; i < n; ++i) {
                l[i] = inputs[0][at + i];
                r[i] = inputs[k][at + i];
                x[i] = l[i] + r[i];
            }
            engine.RunChunk(x, y, e, n);
            for (int32_t i = 0; i < n; ++i) {
                lo[i] = e[i] * l[i] + (1 - e[i]) * y[i];
                ro[i] = e[i] * r[i] + (1 - e[i]) * y[i];
                outputs[0][at + i] = FlushToFloat(lo[i]);
                outputs[k][at + i] = FlushToFloat(ro[i]);
            }
            wmq::ZLevelDetector::AnalyzeBlockPair(mDetectors[kMeterIn0], l, mDetectors[kMeterIn1], r, n);
            wmq::ZLevelDetector::AnalyzeBlockPair(mDetectors[kMeterOut0], lo, mDetectors[kMeterOut1], ro, n);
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
        for (int32_t i = 0; i < n; ++i) {
            engine.AdvanceSmoothers();
            c[i] = engine.ProcessFront(x[i]);
            e[i] = engine.BypassMix();
        }
        for (int32_t i = 0; i < n; ++i) y[i] = engine.ProcessBack(c[i]);
    }

    // RunChunk of an engine whose middle section runs twice per sample at 48 kHz and below
    // (ProcessPreampSection, ProcessMainSection, the FIR and the OUTPUT smoother kSmOutput):
    // preamp and middle section over the chunk, then the FIR over all its pairs, then the
    // cabinet. The same values as ProcessFront and ProcessBack sample by sample.
    void RunOversampledChunk(const double* x, double* y, double* e, int32_t n) {
        Engine& engine = static_cast<Engine&>(*this);
        double own[kChunk], gain[kChunk], older[kChunk], newer[kChunk];
        double line[kFirHistory + 2 * kChunk];
        for (int32_t i = 0; i < n; ++i) {
            engine.AdvanceSmoothers();
            own[i] = engine.mNoise.Next();
            const double p = engine.ProcessPreampSection(x[i], own[i]);
            if (engine.mQ == 2) {
                older[i] = engine.ProcessMainSection((p + engine.mS.prevP) / 2);
                newer[i] = engine.ProcessMainSection(p);
                engine.mS.prevP = p;
            } else {
                y[i] = engine.ProcessMainSection(p);
            }
            gain[i] = engine.mSm.current[Engine::kSmOutput];
            e[i] = engine.BypassMix();
        }
        if (engine.mQ == 2) ProcessFirPairs32(newer, older, y, n, engine.mFir, engine.mS.fir, line);
        for (int32_t i = 0; i < n; ++i) y[i] = engine.ProcessBack({sat(y[i] * gain[i] * 0.25), own[i]});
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
            if (feed0)
                wmq::ZLevelDetector::AnalyzeBlockPair(mDetectors[kMeterIn0], kSilence, mDetectors[kMeterOut0], kSilence, n);
            if (feed1)
                wmq::ZLevelDetector::AnalyzeBlockPair(mDetectors[kMeterIn1], kSilence, mDetectors[kMeterOut1], kSilence, n);
        }
        for (int32_t i = 0; i < count; ++i) {
            const double l = inputs[0][i];
            const double r = inputs[k][i];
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
    // Set-up path: new rate for the detectors, meter levels back to 0.
    void SetDetectorRate(double fs) {
        for (auto& d : mDetectors) d.SetSampleRate(fs);
        mLevels.fill(0.0f);
    }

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
