// An effect wrapper with no host behind it: for running an effect core offline, in tests,
// benchmarks and tools.
#pragma once

#include "dsp/zeffectwrapper.h"

struct ZQuietWrapper : ZEffectWrapper {
    bool SendToEditor(int32_t, void*) override { return false; }
    bool SendToEditor2(int32_t, void*) override { return false; }
    void UpdateParameter(int32_t) override {}
    void GetProcessContext(WMQ_ProcessContext* out) override { *out = {}; }
    int32_t GetHostName(char*) override { return 999; }
    bool GetModulePath(char*, int32_t) override { return false; }
};
