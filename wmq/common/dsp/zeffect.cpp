/*
 * Joins a DSP core, a parameter storage, a meter buffer and a MIDI buffer into one effect and
 * keeps them in step. A parameter value goes from SetParameter through OnSetParameter to the
 * storage, which turns it into the plain value the core receives. An audio block opens both
 * buffers, runs or bypasses the core and closes the buffers again. The four owned objects are
 * exchanged through setters that delete the old one and then tell the wrapper. The storage is to
 * be attached before the core, because a new core takes its program and parameter values from it.
 */
#include "dsp/zeffect.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dsp/zliveobjects.h"
#include "dsp/zmidievent.h"
#include "dsp/zplugincore.h"
#include "dsp/zvubuffer.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"

namespace {

constexpr const char* kEffectSource = "wmq/common/dsp/zeffect";

// The cast lets const methods such as GetBypass use atomic_ref on a plain field; only a load
// follows, so nothing is written. Relaxed order keeps each access whole but orders no other
// memory, so a flag read this way must not be used to publish other data.
template <typename T>
T LoadRelaxed(const T& value) {
    return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
}

// T is deduced from both arguments, so the value must have exactly the type of the field.
template <typename T>
void StoreRelaxed(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Deletes the old member and stores the new one; false when they are the same.
template <typename T>
bool Replace(T*& member, T* object) {
    // Without this test, setting the same object again would delete it and leave the member
    // pointing at freed memory.
    if (member == object) return false;
    T* old = member;
    // The member changes before the delete, so a destructor that looks back at the effect finds
    // the new object and not the dying one.
    member = object;
    delete old;
    return true;
}

}  // namespace

ZEffect::ZEffect(ZEffectWrapper* inEffectWrapper) : mEffectWrapper(inEffectWrapper) {
    WMQ_CHECK(inEffectWrapper != 0L, kEffectSource);
    ZLiveObjects::Add(kZLiveEffect, this);
}

ZEffect::~ZEffect() {
    ZLiveObjects::Remove(kZLiveEffect, this);
}

// Takes the caller's line so that the report points at the call and not at this helper. Callers
// that use the wrapper stop on false; Process and ProcessBuffers only report and go on, since they
// do not use it themselves.
bool ZEffect::CheckWrapper(int32_t line) {
    if (mEffectWrapper != 0L) return true;
    WMQ_ASSERT("mEffectWrapper != 0L", kEffectSource, line);
    return false;
}

ZEffectWrapper* ZEffect::GetEffectWrapper() {
    return mEffectWrapper;
}

void ZEffect::Initialize() {
    OnInitialize();
}

void ZEffect::Terminate() {
    // Runs first, while core, storage and buffers still exist for a product's own cleanup.
    OnTerminate();
    // The core goes before the buffers because it holds pointers to them. With the core gone, the
    // buffer setters below have nobody but the wrapper to tell.
    SetPluginCore(nullptr);
    SetParameterStorage(nullptr);
    SetVuBuffer(nullptr);
    SetMidiEvent(nullptr);
}

// Takes ownership of the core and brings it up to date with every setting made before it existed.
// Without a storage it still gets buffers, channels, rate, block size and bypass, but no program
// and no parameter values.
void ZEffect::AttachPluginCore(ZPluginCore* core) {
    CheckWrapper(__LINE__);
    if (mParameterStorage == 0L) WMQ_ASSERT("mParameterStorage != 0L", kEffectSource, __LINE__);
    if (core == mPluginCore) return;
    // Deletes the old core and sends the message at once, so the wrapper hears of the new core
    // before the settings below have reached it.
    SetPluginCore(core);
    if (!core) return;
    core->SetVuBuffer(mVuBuffer);
    core->SetMidiEvent(mMidiEvent);
    core->SetChannels(mInputChannels, mOutputChannels);
    core->SetSampleRate(mSampleRate);
    core->SetMaxBlockSize(mMaxBlockSize);
    core->SetBypass(GetBypass());
    if (!mParameterStorage) return;
    // The program comes before the single values, so the storage's current values are the last the
    // core receives.
    core->SetProgram(mParameterStorage->GetProgram());
    const int32_t n = mParameterStorage->GetNumParameters();
    for (int32_t i = 0; i < n; ++i) core->SetParameter(i, mParameterStorage->GetPlainValue(i));
}

void ZEffect::AttachParameterStorage(ZParameterStorageBase* storage, const ZParameterTableEntry* parameters,
                                     const ZBankTableEntry* programs, int32_t numPrograms, int32_t numParameters) {
    // Attaching the same storage again must not initialize it a second time or go back to program
    // 0.
    if (storage == mParameterStorage) return;
    if (storage) {
        // The storage gets its tables before it is installed, so neither the wrapper nor the core
        // meets one without them.
        storage->Initialize(parameters, programs, numPrograms, numParameters);
        storage->CopyValues(mProgramValues);
        storage->CopyValues(mParameterValues);
    }
    SetParameterStorage(storage);
    // Sends the values of program 0 through SetParameter, which also brings a core that is already
    // attached in line with the new storage.
    SetProgram(0);
}

void ZEffect::CreateVuBuffer(int32_t numChannels) {
    // The virtual factory lets a product supply its own buffer type; the effect owns the result,
    // and a second call replaces the first buffer.
    ZVuBuffer* theVuBuffer = NewVuBuffer(numChannels);
    WMQ_CHECK(theVuBuffer != 0L, kEffectSource);
    SetVuBuffer(theVuBuffer);
}

void ZEffect::DeleteVuBuffer() {
    SetVuBuffer(nullptr);
}

void ZEffect::CreateMidiEvent() {
    ZMidiEvent* theMidiEvent = NewMidiEvent();
    WMQ_CHECK(theMidiEvent != 0L, kEffectSource);
    SetMidiEvent(theMidiEvent);
}

void ZEffect::DeleteMidiEvent() {
    SetMidiEvent(nullptr);
}

bool ZEffect::ReceiveFromEditor(int32_t /*code*/, void* /*data*/) {
    return false;
}

// The caller must pass an out that fits the code: a pointer variable for the objects, a field of
// the setting's type for the others. Objects stay owned by the effect, and one that is not there
// is answered with true and a null pointer.
bool ZEffect::QueryObject(int32_t code, void* out) {
    if (!out) return false;
    switch (code) {
        // Written as a ZEffect pointer, so it must be read back as one and not directly as a
        // product's class.
        case kZEffectSelf:
            *static_cast<ZEffect**>(out) = this;
            return true;
        case kZEffectPluginCore:
            *static_cast<ZPluginCore**>(out) = mPluginCore;
            return true;
        case kZEffectParameterStorage:
            *static_cast<ZParameterStorageBase**>(out) = mParameterStorage;
            return true;
        case kZEffectVuBuffer:
            *static_cast<ZVuBuffer**>(out) = mVuBuffer;
            return true;
        case kZEffectMidiEvent:
            *static_cast<ZMidiEvent**>(out) = mMidiEvent;
            return true;
        case kZEffectSampleRate:
            std::memcpy(out, &mSampleRate, sizeof mSampleRate);
            return true;
        case kZEffectMaxBlockSize:
            std::memcpy(out, &mMaxBlockSize, sizeof mMaxBlockSize);
            return true;
        // One byte, 0 or 1, whatever the size of bool.
        case kZEffectBypass:
            *static_cast<uint8_t*>(out) = GetBypass() ? 1 : 0;
            return true;
        case kZEffectMeterOffset:
            std::memcpy(out, &mMeterOffset, sizeof mMeterOffset);
            return true;
        case kZEffectProcessContext:
            GetProcessContext(static_cast<WMQ_ProcessContext*>(out));
            return true;
        case kZEffectInputChannels:
            std::memcpy(out, &mInputChannels, sizeof mInputChannels);
            return true;
        case kZEffectHostName:
            GetHostName(static_cast<char*>(out));
            return true;
        default:
            return false;
    }
}

// What data points to depends on the code: the object itself for core, storage and buffers (null
// after removal), the address of the value for a setting, and null for the two core events.
bool ZEffect::SendToWrapper(int32_t code, void* data) {
    if (!CheckWrapper(__LINE__)) return false;
    return mEffectWrapper->SendToEditor(code, data);
}

bool ZEffect::SendToWrapper2(int32_t code, void* data) {
    if (!CheckWrapper(__LINE__)) return false;
    return mEffectWrapper->SendToEditor2(code, data);
}

namespace {

// Output channels past the channels the core takes (the block's inputs, at most the core's
// maximum): no core derives them from an input, and what the host's buffers held (garbage,
// NaN) must not reach its bus. They start the block as silence; a core that writes them
// overwrites it. A buffer that is also an input the core reads stays as it is.
template <typename T>
void SilenceChannels(T** inputs, int32_t fed, T** outputs, int32_t numOutputs, int32_t frames) {
    // With 1 input, 2 outputs and a core that takes 2 channels, fed is 1 and only output 1 is
    // cleared. A negative fed starts at channel 0.
    for (int32_t c = std::max(0, fed); c < numOutputs; ++c) {
        T* out = outputs[c];
        if (!out) continue;
        bool isInput = false;
        // Only the first fed inputs count, as the core reads no others. When the host processes in
        // place, clearing such a buffer would wipe the input before the core sees it.
        for (int32_t i = 0; inputs && i < fed; ++i) isInput = isInput || inputs[i] == out;
        if (!isInput) std::fill(out, out + frames, T(0));
    }
}

}  // namespace

void ZEffect::SilenceUnfedOutputs(WMQ_ProcessData& data, int32_t fed) {
    fed = std::min(fed, data.numInputs);
    // outputs and outputs64 share one union, so this null test covers both sample sizes.
    if (data.numOutputs <= fed || data.numSamples <= 0 || !data.outputs) return;
    if (data.symbolicSampleSize == kWMQ_Sample64)
        SilenceChannels(data.inputs64, fed, data.outputs64, data.numOutputs, data.numSamples);
    else if (data.symbolicSampleSize == kWMQ_Sample32)
        SilenceChannels(data.inputs, fed, data.outputs, data.numOutputs, data.numSamples);
}

int32_t ZEffect::Process(WMQ_ProcessData& data) {
    CheckWrapper(__LINE__);
    // The offset delays what the core puts into the meter: with offset 100 and blocks of 64
    // frames, a value put at frame 10 is due at 110 and becomes current at the end of the second
    // block.
    if (mVuBuffer) mVuBuffer->BeginBlock(mMeterOffset);
    if (mMidiEvent) mMidiEvent->BeginBlock();
    // Must come before the core, whose own writes to these channels would otherwise be lost.
    // Without a core, the outputs past the input count are cleared.
    SilenceUnfedOutputs(data, mPluginCore ? mPluginCore->GetMaxOutputChannels() : data.numInputs);
    int32_t result = kZResultOk;
    if (mPluginCore) {
        // Uses the counts of this block, which may differ from the stored pair.
        mPluginCore->SetCopyChannels(data.numInputs, data.numOutputs);
        // The flag is read once, so a block is bypassed or processed as a whole even if SetBypass
        // comes in between.
        result = GetBypass() ? mPluginCore->ProcessBypassed(data) : mPluginCore->Process(data);
    }
    // Comes after the core, so the values it has just put are counted in this block.
    if (mVuBuffer) mVuBuffer->EndBlock(data.numSamples);
    if (mMidiEvent) mMidiEvent->EndBlock();
    return result;
}

void ZEffect::ProcessBuffers(float** inputs, float** outputs, int32_t frames) {
    CheckWrapper(__LINE__);
    if (mVuBuffer) mVuBuffer->BeginBlock(mMeterOffset);
    if (mMidiEvent) mMidiEvent->BeginBlock();
    if (mPluginCore) {
        // Raw pointers carry no channel counts, so the stored pair stands for them and the
        // caller's arrays have to match it.
        mPluginCore->SetCopyChannels(mInputChannels, mOutputChannels);
        if (GetBypass())
            mPluginCore->CopyThrough(inputs, outputs, frames);
        else
            mPluginCore->ProcessBuffers(inputs, outputs, frames);
    }
    if (mVuBuffer) mVuBuffer->EndBlock(frames);
    if (mMidiEvent) mMidiEvent->EndBlock();
}

void ZEffect::SetChannels(int32_t numInputs, int32_t numOutputs) {
    if (numInputs == mInputChannels && numOutputs == mOutputChannels) return;
    if (mPluginCore) mPluginCore->SetChannels(numInputs, numOutputs);
    mInputChannels = numInputs;
    mOutputChannels = numOutputs;
}

int32_t ZEffect::NegotiateChannels(int32_t* numInputs, int32_t* numOutputs) {
    if (!numInputs || !numOutputs) return kZResultOk;
    if (*numInputs == mInputChannels && *numOutputs == mOutputChannels) return kZResultOk;
    // The core may change both numbers through the pointers; without a core, any pair is accepted.
    const int32_t answer = mPluginCore ? mPluginCore->NegotiateChannels(numInputs, numOutputs) : kZResultOk;
    // Read back after the call, so the adjusted pair is stored: if 2/2 is asked and the core
    // writes 1/1, the effect keeps 1/1.
    mInputChannels = *numInputs;
    mOutputChannels = *numOutputs;
    return answer;
}

void ZEffect::AddMidiMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t sampleOffset) {
    if (mMidiEvent) mMidiEvent->AddMessage(status, data1, data2, sampleOffset);
    if (mPluginCore) mPluginCore->MidiMessage(status, data1, data2, sampleOffset);
}

void ZEffect::ForwardToCore(int32_t code, int32_t value, void* data) {
    if (mPluginCore) mPluginCore->HandleForward(code, value, data);
}

void ZEffect::SetBulkUpdate(bool on) {
    // A flag and not a counter: the first SetBulkUpdate(false) ends the bulk update even after
    // several calls with true.
    mBulkUpdate = on ? 1 : 0;
}

bool ZEffect::IsBulkUpdate() {
    return mBulkUpdate != 0;
}

void ZEffect::SetParameter(int32_t index, float value) {
    // Normalised values only: one beyond 0..1 is held at its end, a NaN keeps the value there
    // is, so storage, core and saved states never see another.
    value = value == value ? std::clamp(value, 0.0f, 1.0f) : DoGetParameter(index);
    // An index outside the list is left out here but still goes on to OnSetParameter.
    if (index >= 0 && index < int32_t(mParameterValues.size())) StoreRelaxed(mParameterValues[size_t(index)], value);
    OnSetParameter(index, value);
    if (!mParameterStorage) return;
    // Index 0 starts a new run at any time, even in the middle of another.
    if (index == 0) {
        StoreRelaxed(mSweep, true);
        StoreRelaxed(mLastParameterIndex, 0);
        return;
    }
    // Widened to 64 bits so that adding 1 to the largest index cannot overflow. A gap, a repeat or
    // a step back ends the run until index 0 comes again.
    if (int64_t(index) != int64_t(LoadRelaxed(mLastParameterIndex)) + 1) StoreRelaxed(mSweep, false);
    StoreRelaxed(mLastParameterIndex, index);
    // With 3 parameters, the calls 0, 1, 2 get here with the run intact and report once; 0, 2 or
    // 0, 1, 1, 2 do not.
    if (LoadRelaxed(mSweep) && index == mParameterStorage->GetNumParameters() - 1) {
        OnAllParametersSet();
        StoreRelaxed(mSweep, false);
    }
}

float ZEffect::GetParameter(int32_t index) {
    return DoGetParameter(index);
}

void ZEffect::SetProgram(int32_t program) {
    if (mPluginCore) mPluginCore->SetProgram(program);
    if (mParameterStorage) {
        mParameterStorage->SetProgram(program);
        SetBulkUpdate(true);
        // A list of its own, because SetParameter writes mParameterValues and the storage while
        // the loop below is still reading.
        mParameterStorage->CopyValues(mProgramValues);
        // Rising order from 0 makes this a full run for SetParameter, so a program change can end
        // in OnAllParametersSet.
        for (size_t i = 0; i < mProgramValues.size(); ++i) SetParameter(int32_t(i), mProgramValues[i]);
        SetBulkUpdate(false);
    }
    OnProgramChanged(program);
}

void ZEffect::SetSampleRate(double rate) {
    if (mPluginCore) mPluginCore->SetSampleRate(rate);
    mSampleRate = rate;
    // Sent after the field is stored, so a receiver that asks QueryObject gets the new rate.
    SendToWrapper(kZEffectSampleRate, &mSampleRate);
}

void ZEffect::SetSampleSize(int32_t size) {
    mSampleSize = size;
}

void ZEffect::SetMaxBlockSize(int32_t size) {
    if (mPluginCore) mPluginCore->SetMaxBlockSize(size);
    mMaxBlockSize = size;
    SendToWrapper(kZEffectMaxBlockSize, &mMaxBlockSize);
}

void ZEffect::SetBypass(bool on) {
    if (mPluginCore) mPluginCore->SetBypass(on);
    StoreRelaxed(mBypass, on);
    SendToWrapper(kZEffectBypass, &mBypass);
}

bool ZEffect::GetBypass() const {
    return LoadRelaxed(mBypass);
}

void ZEffect::SetMeterOffset(int32_t offset) {
    // Takes effect at the next BeginBlock; values already waiting in the meter buffer keep their
    // times.
    mMeterOffset = offset;
}

int32_t ZEffect::SetActive(bool on) {
    return mPluginCore ? mPluginCore->SetActive(on) : kZResultOk;
}

void ZEffect::CoreEventA() {
    if (mPluginCore) mPluginCore->HandleEventA();
    SendToWrapper(kZEffectCoreEventA, nullptr);
}

void ZEffect::CoreEventB() {
    if (mPluginCore) mPluginCore->HandleEventB();
    SendToWrapper(kZEffectCoreEventB, nullptr);
}

uint32_t ZEffect::GetLatencySamples() {
    return mPluginCore ? mPluginCore->GetLatencySamples() : 0;
}

uint32_t ZEffect::GetTailSamples() {
    return mPluginCore ? mPluginCore->GetTailSamples() : 0;
}

void ZEffect::UpdateParameter(int32_t index) {
    if (!CheckWrapper(__LINE__)) return;
    mEffectWrapper->UpdateParameter(index);
    // Passes the address of the local index, which is gone after the call: a receiver must read it
    // at once.
    SendToWrapper(kZEffectParameterRefresh, &index);
}

void ZEffect::GetProcessContext(WMQ_ProcessContext* out) {
    if (!CheckWrapper(__LINE__) || !out) return;
    mEffectWrapper->GetProcessContext(out);
}

int32_t ZEffect::GetHostName(char* out) {
    if (!CheckWrapper(__LINE__) || !out) return kZResultError;
    return mEffectWrapper->GetHostName(out);
}

int32_t ZEffect::GetSideChainWidth(int32_t numMainChannels, int32_t* width) {
    // Without a core this reports and fails, leaving width unwritten.
    if (mPluginCore == 0L) {
        WMQ_ASSERT("mPluginCore != 0L", kEffectSource, __LINE__);
        return kZResultError;
    }
    return mPluginCore->GetSideChainWidth(numMainChannels, width);
}

void ZEffect::PostProcess(WMQ_ProcessData& data) {
    if (mPluginCore) mPluginCore->UpdateSilenceState(data);
}

bool ZEffect::CanProcess64() {
    if (mPluginCore == 0L) {
        WMQ_ASSERT("mPluginCore != 0L", kEffectSource, __LINE__);
        return false;
    }
    return mPluginCore->CanProcess64();
}

// Only swaps and reports; the settings a new core needs are sent by AttachPluginCore.
void ZEffect::SetPluginCore(ZPluginCore* core) {
    if (!Replace(mPluginCore, core)) return;
    SendToWrapper(kZEffectPluginCore, mPluginCore);
}

void ZEffect::SetParameterStorage(ZParameterStorageBase* storage) {
    // The old storage is still there to hand its product state on.
    if (storage && mParameterStorage && storage != mParameterStorage) storage->TakeProductState(*mParameterStorage);
    if (!Replace(mParameterStorage, storage)) return;
    SendToWrapper(kZEffectParameterStorage, mParameterStorage);
}

void ZEffect::SetVuBuffer(ZVuBuffer* buffer) {
    // Replace has already deleted the old buffer while the core still points to it until the last
    // line, so no block may run during this call.
    if (!Replace(mVuBuffer, buffer)) return;
    SendToWrapper(kZEffectVuBuffer, mVuBuffer);
    if (mPluginCore) mPluginCore->SetVuBuffer(mVuBuffer);
}

void ZEffect::SetMidiEvent(ZMidiEvent* buffer) {
    if (!Replace(mMidiEvent, buffer)) return;
    SendToWrapper(kZEffectMidiEvent, mMidiEvent);
    if (mPluginCore) mPluginCore->SetMidiEvent(mMidiEvent);
}

ZVuBuffer* ZEffect::NewVuBuffer(int32_t numChannels) {
    return new ZVuBuffer(numChannels, 0.0f);
}

ZMidiEvent* ZEffect::NewMidiEvent() {
    return new ZMidiEvent();
}

// The default takes the value as normalized; a product that overrides this can use one of the
// other Apply operations instead.
void ZEffect::OnSetParameter(int32_t index, float value) {
    ApplyNormalizedValue(index, value);
}

float ZEffect::DoGetParameter(int32_t index) {
    return mParameterStorage ? mParameterStorage->GetNormalizedValue(index) : 0.0f;
}

// The four Apply operations tell the storage even without a core; with a core they need
// the storage too.
void ZEffect::ApplyNormalizedValue(int32_t index, float value) {
    // The storage must take the value first, because the core gets the plain value read back from
    // it below.
    if (mParameterStorage) mParameterStorage->SetNormalizedValue(index, value);
    if (!mPluginCore) return;
    // Without a storage there is no plain value to read, so the core is left alone.
    if (mParameterStorage == 0L) {
        WMQ_ASSERT("mParameterStorage != 0L", kEffectSource, __LINE__);
        return;
    }
    mPluginCore->SetParameter(index, mParameterStorage->GetPlainValue(index));
}

void ZEffect::ApplyPlainValue(int32_t index, float value) {
    if (mParameterStorage) mParameterStorage->SetPlainValue(index, value);
    if (!mPluginCore) return;
    if (mParameterStorage == 0L) WMQ_ASSERT("mParameterStorage != 0L", kEffectSource, __LINE__);
    // The value is already plain, so it goes to the core as given, without being read back from
    // the storage.
    mPluginCore->SetParameter(index, value);
}

void ZEffect::ApplySwitchValue(int32_t index, bool on) {
    if (mParameterStorage) mParameterStorage->SetSwitchValue(index, on);
    if (!mPluginCore) return;
    if (mParameterStorage == 0L) WMQ_ASSERT("mParameterStorage != 0L", kEffectSource, __LINE__);
    mPluginCore->SetParameter(index, on ? 1.0f : 0.0f);
}

void ZEffect::ApplyListIndex(int32_t index, int32_t item) {
    if (mParameterStorage) mParameterStorage->SetStepIndex(index, item);
    if (!mPluginCore) return;
    if (mParameterStorage == 0L) WMQ_ASSERT("mParameterStorage != 0L", kEffectSource, __LINE__);
    // The core takes floats only; item numbers are exact up to 16777216.
    mPluginCore->SetParameter(index, float(item));
}
