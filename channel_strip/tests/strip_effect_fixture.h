// A channel-strip effect as the framework builds it (effect, storage with the definitions and
// "Init1", mono core, meters) on a wrapper that records the messages and parameter updates it gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chstrip_morph.h"
#include "dsp/wmqprocessblock.h"
#include "old/zdisplayfunctions.h"
#include "old/zparameterstoragebase.h"
#include "quiet_wrapper.h"
#include "zchannel_stripeffect.h"
#include "zwmqfactory.h"

namespace chstriptest {

struct RecordingWrapper : chstrip::QuietWrapper {
    bool SendToEditor(int32_t code, void*) override {
        messages.push_back(code);
        return false;
    }
    void UpdateParameter(int32_t index) override { updates.push_back(index); }
    std::vector<int32_t> messages;
    std::vector<int32_t> updates;
};

struct StripEffectRig {
    RecordingWrapper wrapper;
    ZWmqFactory* factory = ZWmqFactory::Get();
    ZChannel_StripEffect* effect = nullptr;

    StripEffectRig() {
        effect = static_cast<ZChannel_StripEffect*>(factory->CreateEffect(&wrapper));
        factory->CreateParameterStorage(effect, 1);
        effect->AttachPluginCore(factory->CreatePluginCore(effect));
        effect->CreateVuBuffer(2);
        wrapper.messages.clear();
        wrapper.updates.clear();
    }
    ~StripEffectRig() {
        effect->Terminate();
        delete effect;
        factory->Release();
    }
    StripEffectRig(const StripEffectRig&) = delete;
    StripEffectRig& operator=(const StripEffectRig&) = delete;

    ZParameterStorageBase* storage() const { return effect->GetParameterStorage(); }
    // The plain step of a parameter as the storage holds it.
    int32_t step(int32_t id) const { return TruncateToInt32(storage()->GetPlainValue(id)); }
    // Sets a parameter by its plain step, as the host would with the normalised value.
    void setStep(int32_t id, int32_t step) { effect->SetParameter(id, storage()->PlainToNormalized(id, float(step))); }
    void setMorph(int32_t m) { effect->SetParameter(20, float(m) / 120.0f); }
    chstrip::MorphRow steps17() const {
        chstrip::MorphRow row{};
        for (int32_t c = 0; c < chstrip::kMorphColumns; ++c) row[size_t(c)] = int16_t(step(c + 1));
        return row;
    }
};

}  // namespace chstriptest
