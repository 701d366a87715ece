// The framework classes of the amp products: effects and storages add no behaviour of their
// own; the factory builds effect, core and storage of one model.
#pragma once

#include "amp_model.h"
#include "old/zoldeffect.h"
#include "old/zparameterstoragebase.h"
#include "tubeline_core.h"
#include "zampsimeditor.h"
#include "zwmqfactory.h"

namespace ampsim {

class ZTubelineCleanEffect : public ZOldEffect {
public:
    using ZOldEffect::ZOldEffect;
};

class ZTubelineCleanStorage : public ZParameterStorageBase {};

class ZTubelineDriveEffect : public ZOldEffect {
public:
    using ZOldEffect::ZOldEffect;
};

class ZTubelineDriveStorage : public ZParameterStorageBase {};

class ZTubelineLeadEffect : public ZOldEffect {
public:
    using ZOldEffect::ZOldEffect;
};

class ZTubelineLeadStorage : public ZParameterStorageBase {};

class ZTubelineCrunchEffect : public ZOldEffect {
public:
    using ZOldEffect::ZOldEffect;
};

class ZTubelineCrunchStorage : public ZParameterStorageBase {};

// Factory of one model's module: effect, core, storage and the panel editor of the model.
// The editor comes from ampsim::gui, which the modules link.
template <typename Effect, typename Core, typename Storage, AmpModel kModel>
class TubelineFactory : public ZWmqFactory {
public:
    ZEffect* CreateEffect(ZEffectWrapper* wrapper) override { return new Effect(wrapper); }
    ZPluginCore* CreatePluginCore(ZEffect* effect) override { return new Core(effect); }
    ZParameterStorageBase* CreateParameterStorage(ZEffect* effect, int32_t /*numChannels*/) override {
        auto* storage = new Storage;
        const AmpParameterModel& m = GetAmpParameterModel(kModel);
        if (effect)
            effect->AttachParameterStorage(storage, m.parameters, m.programs, kAmpProgramCount, m.parameterCount);
        else
            DefineAmpStorage(kModel, *storage);
        return storage;
    }
    ZGuiEditor* CreateEditor(ZEditorWrapper* wrapper) override { return CreateAmpEditor(wrapper, kModel); }
};

using TubelineCleanFactory = TubelineFactory<ZTubelineCleanEffect, TubelineClean, ZTubelineCleanStorage, kAmpClean>;
using TubelineDriveFactory = TubelineFactory<ZTubelineDriveEffect, TubelineDrive, ZTubelineDriveStorage, kAmpDrive>;
using TubelineLeadFactory = TubelineFactory<ZTubelineLeadEffect, TubelineLead, ZTubelineLeadStorage, kAmpLead>;
using TubelineCrunchFactory =
    TubelineFactory<ZTubelineCrunchEffect, TubelineCrunch, ZTubelineCrunchStorage, kAmpCrunch>;

}  // namespace ampsim
