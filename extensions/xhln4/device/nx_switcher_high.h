// The extension's side of the device hand-over with the desktop mixer. The mixer holds the
// shared mutex while it drives the device and watches the shared auto-reset event; this side
// sets the event, takes the mutex once the mixer lets it go and, owning it, resets the event.
// Destroying the object releases the mutex, and the mixer takes it again.
//
// The taking is split so that the host's UI thread never waits for the mixer: request()
// asks and looks at the mutex without waiting, poll() looks again (each idle call), and
// withdraw() takes back a request the mixer did not answer in time. A mutex whose owner ended
// holding it (a mixer that died) is owned from that wait on, as a plain grant is: nobody
// drives the device any more.
//
// Unlike a plain wait-and-go-on, a request that is never granted does not count as taken:
// the mixer still drives the device, so the caller must not. Host UI thread only.
#pragma once

#include <cstdint>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "xh/ids.h"

namespace Kestrafin::Xhln4 {

// The longest the mixer is given to let the device go.
inline constexpr uint32_t kHandoverWaitMs = 3000;
// After a refused hand-over, the pause before the device is asked for again.
inline constexpr uint32_t kHandoverRetryMs = 2000;
// How long one look at the mutex may wait on the UI thread.
inline constexpr uint32_t kHandoverPollMs = 0;

class CNXSwitcherHigh {
public:
    // Creates or opens the two shared objects; takes nothing yet.
    explicit CNXSwitcherHigh(const char* eventName = xh::ids::kDeviceSwitchEventName,
                             const char* mutexName = xh::ids::kDeviceSwitchMutexName);
    // Releases the mutex when owned; withdraws a request that is still open.
    virtual ~CNXSwitcherHigh();
    CNXSwitcherHigh(const CNXSwitcherHigh&) = delete;
    CNXSwitcherHigh& operator=(const CNXSwitcherHigh&) = delete;

    // Asks the mixer for the device (sets the event) and takes the mutex when it is free;
    // true when owned now. Without the event the mixer cannot be asked: only a free mutex
    // is taken.
    bool request();
    // Looks at the mutex again, waiting at most `waitMs`; true once owned.
    bool poll(uint32_t waitMs = kHandoverPollMs);
    // Takes back an unanswered request (resets the event).
    void withdraw();
    // Whether a request can be answered later at all: the mutex exists, and so does the
    // event that asks the mixer.
    bool canWait() const { return haveEvent_ && haveMutex_; }
    // request, then poll up to `waitMs`, withdrawn when not granted; true when owned.
    bool take(uint32_t waitMs = kHandoverWaitMs);
    bool owned() const { return owned_; }

private:
    bool owned_ = false;
    bool requested_ = false;
    nxsync::CNXEvent event_;
    nxsync::CNXMutex mutex_;
    bool haveEvent_ = false;
    bool haveMutex_ = false;
};

}  // namespace Kestrafin::Xhln4
