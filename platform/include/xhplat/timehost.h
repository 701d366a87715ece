// Virtual time for user-mode threads. A simulated machine running in virtual time installs a
// host; from then on the threads started through Thread take part in its scheduling (one
// runs at a time, and the clock moves only while every one of them waits), and their waits,
// sleeps, waitable timers and time reads follow the host's clock. Threads the host does not
// know keep real time for their own waits and sleeps but read the host's clock.
//
// Every call may come from any thread.
#pragma once

#include <cstdint>

namespace xhplat {

class ITimeHost {
public:
    // Called by the creator of a thread: the returned token makes the thread ready at once,
    // so the clock cannot run ahead before it first runs. The new thread passes it to
    // AdoptThread before anything else, and calls LeaveThread as the last thing.
    virtual void* PrepareThread() = 0;
    virtual void AdoptThread(void* token) = 0;
    virtual void LeaveThread() = 0;
    // Whether the calling thread takes part in the host's scheduling.
    virtual bool IsScheduled() = 0;
    virtual uint64_t NowMicros() = 0;
    virtual void SleepMicros(uint64_t micros) = 0;
    // Waits of scheduled threads on platform objects: a count that ObjectsChanged bumps, and a
    // wait until it differs from `seen` or the clock reaches `deadlineMicros` (UINT64_MAX:
    // no limit).
    virtual uint64_t Changes() = 0;
    virtual void WaitForChange(uint64_t seen, uint64_t deadlineMicros) = 0;
    virtual void ObjectsChanged() = 0;

protected:
    ~ITimeHost() = default;
};

// nullptr removes the host. Install it before starting threads that are to take part.
void SetTimeHost(ITimeHost* host);
ITimeHost* GetTimeHost();

}  // namespace xhplat
