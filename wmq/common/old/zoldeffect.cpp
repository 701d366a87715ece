/*
 * Extends the framework effect for products: installing a MIDI buffer also caches a typed view of
 * it, meter values go straight into the installed meter buffer, and product codes are shifted into
 * their own message range.
 */
#include "old/zoldeffect.h"

#include "dsp/zvubuffer.h"
#include "misc/zassert.h"
#include "old/zoldmidievent.h"

namespace {
constexpr const char* kOldEffectSource = "wmq/common/old/zoldeffect";
}  // namespace

ZOldEffect::ZOldEffect(ZEffectWrapper* inEffectWrapper) : ZEffect(inEffectWrapper) {}

ZOldEffect::~ZOldEffect() = default;

void ZOldEffect::SetVuBuffer(ZVuBuffer* buffer) {
    ZEffect::SetVuBuffer(buffer);
}

void ZOldEffect::SetMidiEvent(ZMidiEvent* buffer) {
    ZEffect::SetMidiEvent(buffer);
    // The cast reads the member mMidiEvent, not the argument, so the base call has to run first.
    mOldMidiEvent = dynamic_cast<ZOldMidiEvent*>(mMidiEvent);
}

ZVuBuffer* ZOldEffect::NewVuBuffer(int32_t numChannels) {
    return ZEffect::NewVuBuffer(numChannels);
}

ZMidiEvent* ZOldEffect::NewMidiEvent() {
    return new ZOldMidiEvent();
}

ZOldMidiEvent* ZOldEffect::GetOldMidiEvent() {
    return mOldMidiEvent;
}

void ZOldEffect::PutVuValue(int32_t channel, float value) {
    if (mVuBuffer == 0L) {
        WMQ_ASSERT("mVuBuffer != 0L", kOldEffectSource, __LINE__);
        return;
    }
    mVuBuffer->PutValue(channel, value, 0);
}

void ZOldEffect::SetVuValue(int32_t channel, float value) {
    if (mVuBuffer == 0L) {
        WMQ_ASSERT("mVuBuffer != 0L", kOldEffectSource, __LINE__);
        return;
    }
    mVuBuffer->SetValue(channel, value);
}

bool ZOldEffect::SendProductMessage(int32_t code, void* data) {
    // Code 3 goes out as 10003.
    return SendToWrapper(code + kZEffectProductMessage, data);
}

int32_t ZOldEffect::GetMeterOffset() {
    return mMeterOffset;
}

WMQ_ProcessContext* ZOldEffect::GetProcessContextCopy() {
    GetProcessContext(&mProcessContextCopy);
    // Callers share one member, so the next call overwrites what this pointer shows.
    return &mProcessContextCopy;
}
