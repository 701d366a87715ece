// The reverb's framework effect: keeps its storage as the reverb storage and, after a
// whole-state or program load, sends all twelve parameters to the core once more, in order.
// Threads as ZEffect.
#pragma once

#include <cstdint>

#include "old/zoldeffect.h"

namespace sreverb {

class ZSReverbStorage;

class ZSReverbEffect : public ZOldEffect {
public:
    ZSReverbEffect(ZEffectWrapper* wrapper, int16_t type) : ZOldEffect(wrapper), type_(type) {}

    void SetParameterStorage(ZParameterStorageBase* storage) override;
    void OnAllParametersSet() override;
    virtual void ReverbHook() {}

    ZSReverbStorage* GetReverbStorage() const { return reverbStorage_; }
    int16_t GetReverbType() const { return type_; }

private:
    ZSReverbStorage* reverbStorage_ = nullptr;
    int16_t type_;
};

}  // namespace sreverb
