// The channel strip's framework factory: the effect, the DSP core, the storage with the 22
// definitions and the program "Init1"; and the editor. Built once per module, with the
// module's channel layout fixed at build time (XH_CHSTRIP_STEREO).
#pragma once

#include "zwmqfactory.h"

class ZWmqPluginFactory : public ZWmqFactory {
public:
    ZEffect* CreateEffect(ZEffectWrapper* inEffectWrapper) override;
    ZPluginCore* CreatePluginCore(ZEffect* inEffect) override;
    // The channel count is not used: the layout is the build's.
    ZParameterStorageBase* CreateParameterStorage(ZEffect* inEffect, int32_t inNumChannels) override;
    ZGuiEditor* CreateEditor(ZEditorWrapper* inEditorWrapper) override;
};
