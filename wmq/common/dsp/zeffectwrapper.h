// The face through which an effect reaches its host adapter. The processor adapter
// implements it; calls arrive on the thread of the effect operation that makes them (the
// bypass message can come from the audio thread).
#pragma once

#include <cstdint>

#include "dsp/wmqprocessdata.h"

// Size of the buffer that GetHostName fills.
inline constexpr int32_t kWMQ_HostNameSize = 287;

class ZEffectWrapper {
public:
    virtual ~ZEffectWrapper() {}
    // Relays an effect message to the open editor; false without one.
    virtual bool SendToEditor(int32_t code, void* data) = 0;
    // Relays a query to the open editor; false without one.
    virtual bool SendToEditor2(int32_t code, void* data) = 0;
    virtual void UpdateParameter(int32_t index) = 0;
    virtual void GetProcessContext(WMQ_ProcessContext* out) = 0;
    // Fills kWMQ_HostNameSize bytes; 0 on success, 999 on failure.
    virtual int32_t GetHostName(char* out) = 0;
    // The folder of the module file, ending in a separator, cut to length characters.
    virtual bool GetModulePath(char* buffer, int32_t length) = 0;
};
