// The extension's side of the device hand-over with the desktop mixer. The mixer holds the
// shared mutex while it drives the device and watches the shared auto-reset event; this side
// sets the event, waits for the mutex and, once it owns it, resets the event. Destroying the
// object releases the mutex, and the mixer takes it again.
//
// Unlike a plain wait-and-go-on, a wait that times out does not count as taken: the mixer
// still drives the device, so the caller must not. The event is reset then as well, so the
// mixer is not asked again by a stale request. Host UI thread only.
#pragma once

#include <cstdint>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "xh/ids.h"

namespace Kestrafin::Xhln4 {

// The longest wait for the mixer to give the device up.
inline constexpr uint32_t kHandoverWaitMs = 3000;
// After a refused hand-over, the pause before the device is asked for again.
inline constexpr uint32_t kHandoverRetryMs = 2000;

class CNXSwitcherHigh {
public:
    // Creates or opens the two shared objects; takes nothing yet.
    explicit CNXSwitcherHigh(const char* eventName = xh::ids::kDeviceSwitchEventName,
                             const char* mutexName = xh::ids::kDeviceSwitchMutexName);
    // Releases the mutex when owned.
    virtual ~CNXSwitcherHigh();
    CNXSwitcherHigh(const CNXSwitcherHigh&) = delete;
    CNXSwitcherHigh& operator=(const CNXSwitcherHigh&) = delete;

    // Asks for the device and waits up to `waitMs` for the mutex; true when now owned. Only a
    // plain grant counts: an abandoned mutex is given back at once.
    bool take(uint32_t waitMs = kHandoverWaitMs);
    bool owned() const { return owned_; }

private:
    bool owned_ = false;
    nxsync::CNXEvent event_;
    nxsync::CNXMutex mutex_;
    bool haveEvent_ = false;
    bool haveMutex_ = false;
};

}  // namespace Kestrafin::Xhln4
