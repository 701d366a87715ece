// The intermediate base of every product core: keeps its effect as a ZOldEffect and
// forwards the settings operations to a second set of hooks. Threads as ZPluginCore.
#pragma once

#include <cstdint>

#include "dsp/zplugincore.h"

class ZOldEffect;

class ZOldPluginCore : public ZPluginCore {
public:
    // Reports an effect that is not a ZOldEffect.
    explicit ZOldPluginCore(ZEffect* inEffect);

    ~ZOldPluginCore() override;
    void SetParameter(int32_t index, float plainValue) override { DoSetParameter(index, plainValue); }
    void SetProgram(int32_t program) override { DoSetProgram(program); }
    void SetSampleRate(double rate) override { DoSetSampleRate(rate); }
    void SetMaxBlockSize(int32_t size) override { DoSetMaxBlockSize(size); }
    void HandleEventA() override {}
    void HandleEventB() override {}
    void OnActivate() override { DoActivate(); }
    void OnDeactivate() override { DoDeactivate(); }

    // Products process 32-bit blocks here.
    virtual void DoProcessReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*count*/) {}
    virtual void DoSetParameter(int32_t /*index*/, float /*plainValue*/) {}
    virtual void DoSetProgram(int32_t /*program*/) {}
    virtual void DoSetSampleRate(double /*rate*/) {}
    virtual void DoSetMaxBlockSize(int32_t /*size*/) {}
    virtual void DoActivate() {}
    virtual void DoDeactivate() {}

protected:
    ZOldEffect* mAudioEffect;
};
