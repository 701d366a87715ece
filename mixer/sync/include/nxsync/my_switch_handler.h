// The mixer's hand-over handler: turns the switcher's steps into callback codes for the GUI
// thread and holds the mutex, on a request, until the GUI acknowledges that it let the
// device go, at most kSwitchAckLimitMs.
#pragma once

#include <cstdint>
#include <string>

#include "nxsync/nx_event.h"
#include "nxsync/nx_switcher.h"
#include "nxsync/nx_thread.h"

namespace nxsync {

enum NXSwitchCode : int {
    kSwitchAcquired = 2,   // the mixer owns the device
    kSwitchRequested = 3,  // the device is wanted elsewhere: let it go, then acknowledge
    kSwitchReleased = 4,   // the mutex was released
};

// Called on the switcher's thread; must only post to the GUI thread.
using SwitchCallback = void (*)(int code, void* userData);

class CMySwitchHandler final : public CNXSwitcherHandler {
public:
    CMySwitchHandler(SwitchCallback callback, void* userData,
                     const char* ackName = xh::ids::kSwitchAckEventName,
                     uint32_t ackLimitMs = kSwitchAckLimitMs);
    ~CMySwitchHandler() override;

    // From the GUI thread once it has disconnected from the device.
    void acknowledge() override;
    void beforeLock() override {}
    void onAcquired() override;
    // Code 3, then waits for acknowledge or the limit, whichever comes first.
    void onRequested() override;
    void onReleased() override;

private:
    static uint32_t XH_COMCALL ackLimitRoutine(void* parameter);
    void setAckAtLimit();

    SwitchCallback callback_;
    void* userData_;
    std::string ackName_;
    uint32_t ackLimitMs_;
    CNXEvent ackEvent_;     // named, auto-reset
    CNXEvent ackDone_;      // unnamed, manual-reset: ends the limit thread early
    CNXThread ackThread_;   // the limit of one request
};

}  // namespace nxsync
