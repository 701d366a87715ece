/*
 * Supplies the default block handling that product cores inherit. Process applies the parameter
 * list, sets how many channels may be copied, then hands the buffers to ProcessBuffers or, in the
 * silence short-cut, copies the input through. ProcessBypassed takes the same first steps but
 * copies in both cases. UpdateSilenceState, run after a block, sets the flag that the next call
 * reads.
 */
#include "dsp/zplugincore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/parameterchangelist.h"
#include "dsp/zeffect.h"
#include "misc/zassert.h"
#include "wmq/dsp/dsp_guards.h"

namespace {
constexpr const char* kPluginCoreSource = "wmq/common/dsp/zplugincore";
}  // namespace

ZPluginCore::ZPluginCore(ZEffect* inEffect) : mEffect(inEffect) {
    WMQ_CHECK(inEffect != 0L, kPluginCoreSource);
}

ZPluginCore::~ZPluginCore() = default;

int32_t ZPluginCore::SetActive(bool on) {
    if (on)
        OnActivate();
    else
        OnDeactivate();
    return kZResultOk;
}

void ZPluginCore::SetCopyChannels(int32_t numInputs, int32_t numOutputs) {
    // One input and two outputs give 1; two and six with a maximum of 2 give 2. A negative count
    // becomes 0, so the copy loop does nothing.
    mCopyChannels = std::max(0, std::min({numInputs, numOutputs, GetMaxOutputChannels()}));
}

void ZPluginCore::CopyChannels(float** inputs, float** outputs, int32_t numSamples) {
    if (!inputs || !outputs || numSamples <= 0) return;
    for (int32_t c = 0; c < mCopyChannels; ++c) {
        if (!inputs[c] || !outputs[c]) continue;
        // memmove allows buffers that overlap partly; identical ones need no copy.
        if (inputs[c] != outputs[c]) std::memmove(outputs[c], inputs[c], size_t(numSamples) * sizeof(float));
        // What the host hears is finite, in place too.
        for (int32_t i = 0; i < numSamples; ++i) outputs[c][i] = wmq::FiniteOrSilence(outputs[c][i]);
    }
}

void ZPluginCore::CopyThrough(float** inputs, float** outputs, int32_t numSamples) {
    CopyChannels(inputs, outputs, numSamples);
}

void ZPluginCore::CopySilence(float** inputs, float** outputs, int32_t numSamples) {
    CopyChannels(inputs, outputs, numSamples);
}

int32_t ZPluginCore::Process(WMQ_ProcessData& data) {
    if (data.symbolicSampleSize != kWMQ_Sample32) return kZResultError;
    if (data.applyChanges) ApplyParameterChanges(data.parameterChanges);
    SetCopyChannels(data.numInputs, data.numOutputs);
    // Silent input alone is not enough: a tail may still be sounding, so the core keeps running
    // until UpdateSilenceState has found a silent output block.
    if (data.silenceFlags != 0 && mSilenceState)
        CopySilence(data.inputs, data.outputs, data.numSamples);
    else
        ProcessBuffers(data.inputs, data.outputs, data.numSamples);
    return kZResultOk;
}

int32_t ZPluginCore::ProcessBypassed(WMQ_ProcessData& data) {
    if (data.symbolicSampleSize != kWMQ_Sample32) return kZResultError;
    if (data.applyChanges) ApplyParameterChanges(data.parameterChanges);
    SetCopyChannels(data.numInputs, data.numOutputs);
    if (mSilenceState)
        CopySilence(data.inputs, data.outputs, data.numSamples);
    else
        CopyThrough(data.inputs, data.outputs, data.numSamples);
    return kZResultOk;
}

int32_t ZPluginCore::NegotiateChannels(int32_t* numInputs, int32_t* numOutputs) {
    if (!numInputs || !numOutputs) return kZResultOk;
    int32_t in = *numInputs;
    int32_t out = *numOutputs;
    int32_t answer = kZResultOk;
    if (GetMaxInputChannels() < in) {
        in = GetMaxInputChannels();
        answer = kZResultChanged;
    }
    if (GetMaxOutputChannels() < out) {
        out = GetMaxOutputChannels();
        answer = kZResultChanged;
    }
    // Asked for 6 and 6, the default maxima give 2 and 2; 1 and 2 becomes 1 and 1. SetChannels
    // gets the final pair even when the answer is changed.
    if (in != out) answer = kZResultChanged;
    SetChannels(in, in);
    *numInputs = in;
    *numOutputs = in;
    return answer;
}

int32_t ZPluginCore::ApplyParameterChanges(ParameterChangeList* list) {
    if (!list || !mEffect) return kZResultOk;
    int32_t count = 0;
    list->GetCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t offset = 0;
        int32_t id = 0;
        float value = 0.0f;
        // The offset is not passed on: points for one parameter at samples 0 and 64 are both
        // applied before the block, and the later entry wins. Unreadable entries are skipped.
        if (list->GetEntry(i, &offset, &id, &value) == kZResultOk) mEffect->SetParameter(id, value);
    }
    return kZResultOk;
}

int32_t ZPluginCore::GetSideChainWidth(int32_t /*numMainChannels*/, int32_t* width) {
    if (width) *width = 0;
    return kZResultOk;
}

int32_t ZPluginCore::UpdateSilenceState(WMQ_ProcessData& data) {
    if (data.silenceFlags == 0) {
        mSilenceState = false;
        return kZResultOk;
    }
    // Once set, the flag stays until a block arrives without silence flags, so later silent blocks
    // skip the scan.
    if (mSilenceState) return kZResultOk;
    mSilenceState = true;
    const bool wide = data.symbolicSampleSize == kWMQ_Sample64;
    const int32_t channels = data.outputs ? data.numOutputs : 0;
    for (int32_t i = 0; i < data.numSamples; ++i) {
        double peak = 0.0;
        for (int32_t c = 0; c < channels; ++c) {
            if (wide) {
                if (data.outputs64[c]) peak = std::max(peak, std::fabs(data.outputs64[c][i]));
            } else {
                if (data.outputs[c]) peak = std::max(peak, std::fabs(double(data.outputs[c][i])));
            }
        }
        // One loud sample is enough: 1e-9 clears both flags, 5e-10 does not. With no samples or
        // outputs, nothing is found and the block counts as silent.
        if (peak >= kZSilenceThreshold) {
            data.silenceFlags = 0;
            mSilenceState = false;
            break;
        }
    }
    return kZResultOk;
}
