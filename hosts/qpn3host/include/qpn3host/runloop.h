// The host's user-interface time, answered by the host context. On Linux the clock is the
// host's own (manual): time moves only when the host advances it, firing the timers that
// fall due on the way, so runs are deterministic. Under Windows the clock is the system's and
// pump dispatches window messages while it waits for the next due timer, with time-outs,
// never fixed sleeps. Used on the host's UI thread only.
#pragma once

#include <vector>

#include "interfaces/ihostrunloop.h"
#include "qpn3host/hostobjects.h"

namespace qpn3host {

class HostRunLoop : public HostObject<IHostRunLoop> {
public:
    // realTime: the system clock (Windows); otherwise the manual clock starting at 0.
    explicit HostRunLoop(bool realTime = false);
    ~HostRunLoop() override;

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL getTicks() override;
    tresult XH_COMCALL registerTimer(IHostTimerHandler* handler, uint32 intervalMs) override;
    tresult XH_COMCALL unregisterTimer(IHostTimerHandler* handler) override;

    // Manual clock: fires every timer due up to now + milliseconds in time order (timers due
    // at the same moment in registration order), the clock set to each due time.
    void advance(uint32 milliseconds);
    // Lets milliseconds of UI time pass: advance on the manual clock; with the system clock,
    // dispatches messages and fires due timers until the time is up.
    void pump(uint32 milliseconds);

    size_t timerCount() const { return timers.size(); }
    int32 timersFired() const { return fired; }
    bool isRealTime() const { return realTime; }

private:
    struct Timer {
        IHostTimerHandler* handler;
        uint32 interval;
        uint64 due;
        uint64 order;
    };
    uint64 clock() const;
    // Fires the earliest timer due at or before limit; false when none is.
    bool fireNext(uint64 limit);

    bool realTime;
    uint64 now = 0;
    uint64 start = 0;
    uint64 nextOrder = 0;
    int32 fired = 0;
    std::vector<Timer> timers;
};

}  // namespace qpn3host
