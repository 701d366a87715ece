/*
 * Carries parameter values from other threads into an amp engine and runs the host's blocks
 * through it. A setter stores a value and then raises its dirty bit; ApplyPending takes the bits
 * and hands the marked values to the engine, at the start of a block or at once while the core is
 * inactive. Both block paths finish by turning the engine's levels into meter values. The last
 * accepted sample rate is kept so that activation can set the engine up again with it.
 */
#include "tubeline_core.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "old/zoldeffect.h"

namespace ampsim {

uint32_t TubelineTailSamples(double fs) {
    constexpr double kTailSeconds = 0.33251699805259705;
    const double samples = fs * kTailSeconds;
    // The negated test also catches NaN, which fails every ordered comparison, so NaN, zero and
    // negative rates all give no tail.
    if (!(samples > 0)) return 0;
    // The cap keeps the cast defined for huge rates. At 48000 the product is about 15960.8, which
    // truncates to 15960.
    return static_cast<uint32_t>(std::min(samples, 4294967295.0));
}

template <typename Engine, AmpModel kModel>
TubelineCore<Engine, kModel>::TubelineCore(ZEffect* effect) : ZOldPluginCore(effect), mImp(new TubelineImp<Engine>) {}

template <typename Engine, AmpModel kModel>
TubelineCore<Engine, kModel>::~TubelineCore() {
    if (mOwned) delete mImp;
}

template <typename Engine, AmpModel kModel>
int32_t TubelineCore<Engine, kModel>::ToControl(float value) {
    // Truncation; NaN reads as the lowest value, which the engine then limits to its range.
    if (std::isnan(value)) return INT32_MIN;
    if (value <= float(INT32_MIN)) return INT32_MIN;
    // float(INT32_MAX) rounds up to 2147483648, one more than an int32_t holds, so the test has to
    // include equality.
    if (value >= float(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::DoSetParameter(int32_t index, float plainValue) {
    if (!mOwned || index < 0 || index >= GetAmpParameterModel(kModel).parameterCount) return;
    if (index == GetAmpParameterModel(kModel).bypassIndex) {
        // std::clamp would let NaN through, so it is caught first and reads as not bypassed.
        mPendingBypass.store(std::isnan(plainValue) ? 0.0f : std::clamp(plainValue, 0.0f, 1.0f),
                             std::memory_order_relaxed);
        mDirty.fetch_or(kBypassBit, std::memory_order_release);
    } else {
        mPending[std::size_t(index)].store(ToControl(plainValue), std::memory_order_relaxed);
        // The value is stored before its bit is released, so a thread that acquires the bit also
        // sees this value or a newer one.
        mDirty.fetch_or(1u << index, std::memory_order_release);
    }
    if (!mActive.load(std::memory_order_acquire)) ApplyPending();
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::ApplyPending() {
    // One exchange takes all bits at once. A change posted after it raises its bit again and waits
    // for the next call, and several changes of one control before it collapse into the last.
    const uint32_t dirty = mDirty.exchange(0, std::memory_order_acquire);
    if (dirty == 0) return;
    Engine& e = mImp->engine();
    for (int32_t i = 0; i < kControlCount; ++i)
        if (dirty & (1u << i)) e.SetKnobValue(i, mPending[std::size_t(i)].load(std::memory_order_relaxed));
    if (dirty & kBypassBit) e.SetBypassTarget(mPendingBypass.load(std::memory_order_relaxed));
    e.SetSmoothingActive(true);
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::ReportMeters() {
    if (!mAudioEffect || !mAudioEffect->GetVuBuffer()) return;
    const Engine& e = mImp->engine();
    for (int32_t m = 0; m < kAmpMeterChannels; ++m)
        mAudioEffect->PutVuValue(m, float(LevelToMeterStep(e.MeterLevel(m))) / float(kMeterStepCount));
}

namespace {

// Second channel index k (channel count - 1), or -1 when the block has nothing to run on.
template <typename T>
int32_t SecondChannel(T** inputs, T** outputs, int32_t numInputs, int32_t numOutputs) {
    const int32_t channels = std::min({numInputs, numOutputs, kAmpChannels});
    if (channels < 1 || !inputs || !outputs) return -1;
    const int32_t k = channels - 1;
    // With one channel k is 0 and the second pair of tests repeats the first.
    if (!inputs[0] || !outputs[0] || !inputs[k] || !outputs[k]) return -1;
    return k;
}

}  // namespace

template <typename Engine, AmpModel kModel>
int32_t TubelineCore<Engine, kModel>::Process(WMQ_ProcessData& data) {
    return RunBlock(data, false);
}

template <typename Engine, AmpModel kModel>
int32_t TubelineCore<Engine, kModel>::ProcessBypassed(WMQ_ProcessData& data) {
    return RunBlock(data, true);
}

template <typename Engine, AmpModel kModel>
int32_t TubelineCore<Engine, kModel>::RunBlock(WMQ_ProcessData& data, bool bypassed) {
    if (data.symbolicSampleSize != kWMQ_Sample32) return kZResultError;
    // Must come before ApplyPending, so that the block's own changes reach the engine in this
    // block and not the next.
    if (data.applyChanges) ApplyParameterChanges(data.parameterChanges);
    ApplyPending();
    // A block with no channels or null buffers keeps its changes and writes nothing.
    const int32_t k = SecondChannel(data.inputs, data.outputs, data.numInputs, data.numOutputs);
    if (k < 0 || data.numSamples <= 0) return kZResultOk;
    if (bypassed) {
        mImp->engine().ProcessBypassed(data.inputs, data.outputs, data.numSamples, k);
    } else {
        mImp->engine().ProcessBlock(data.inputs, data.outputs, data.numSamples, k);
    }
    ReportMeters();
    return kZResultOk;
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::DoProcessReplacing(float** inputs, float** outputs, int32_t count) {
    ApplyPending();
    if (!inputs || !outputs || !inputs[0] || !outputs[0] || count <= 0) return;
    // The final 0 makes channel 0 the second channel too, which is why only the first input and
    // output pointers are checked.
    mImp->engine().ProcessBlock(inputs, outputs, count, 0);
    ReportMeters();
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::DoSetSampleRate(double rate) {
    if (!mOwned || !IsUsableSampleRate(rate)) return;
    // A refused rate never gets here, so the tail length and Reinitialize go on using the last
    // accepted one.
    mSampleRate = rate;
    // Knob values go in before the rate, because the engine starts its smoothers at their targets
    // when the rate is set.
    ApplyPending();
    mImp->engine().SetSampleRate(rate);
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::Reinitialize() {
    if (!mOwned) return;
    ApplyPending();
    mImp->engine().SetSampleRate(mSampleRate);
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::Reset() {
    if (!mOwned) return;
    mImp->engine().ResetDetectors();
    if (mAudioEffect && mAudioEffect->GetVuBuffer())
        for (int32_t m = 0; m < kAmpMeterChannels; ++m) mAudioEffect->SetVuValue(m, 0.0f);
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::DoActivate() {
    Reinitialize();
    // Raised only once the engine is set up; from here on setters just post and leave the applying
    // to the blocks.
    mActive.store(true, std::memory_order_release);
}

template <typename Engine, AmpModel kModel>
void TubelineCore<Engine, kModel>::DoDeactivate() {
    mActive.store(false, std::memory_order_release);
    // Collects what was posted after the last block. The flag is cleared first, so later setters
    // apply their own values.
    ApplyPending();
    Reset();
}

// The template bodies live in this source and the header declares these four instantiations
// extern, so another model needs a line in both places to link.
template class TubelineCore<QpnTubelineClean, kAmpClean>;
template class TubelineCore<QpnTubelineDrive, kAmpDrive>;
template class TubelineCore<QpnTubelineLead, kAmpLead>;
template class TubelineCore<QpnTubelineCrunch, kAmpCrunch>;

}  // namespace ampsim
