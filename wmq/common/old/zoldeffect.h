// Base of every product effect: the framework effect plus direct meter-value access, the
// older MIDI-buffer view and a copy of the process context. Threads as ZEffect.
#pragma once

#include <cstdint>

#include "dsp/zeffect.h"

class ZOldMidiEvent;

class ZOldEffect : public ZEffect {
public:
    explicit ZOldEffect(ZEffectWrapper* inEffectWrapper);

    ~ZOldEffect() override;
    void SetVuBuffer(ZVuBuffer* buffer) override;
    // Keeps the new buffer as a ZOldMidiEvent view too (null when it is another kind).
    void SetMidiEvent(ZMidiEvent* buffer) override;
    ZVuBuffer* NewVuBuffer(int32_t numChannels) override;
    ZMidiEvent* NewMidiEvent() override;

    virtual ZOldMidiEvent* GetOldMidiEvent();
    // Queues a meter value at offset 0 of the block.
    virtual void PutVuValue(int32_t channel, float value);
    // The channel's meter value becomes current at once.
    virtual void SetVuValue(int32_t channel, float value);
    // Sends code + 10000.
    virtual bool SendProductMessage(int32_t code, void* data);
    virtual int32_t GetMeterOffset();
    virtual WMQ_ProcessContext* GetProcessContextCopy();

protected:
    ZOldMidiEvent* mOldMidiEvent = nullptr;
    WMQ_ProcessContext mProcessContextCopy{};
};
