// A thread running a routine at once. The object and the thread live apart: closing or
// destroying the object does not stop the thread, and the object may outlive it. Stopping is
// cooperative: terminate stops nothing and reports failure.
//
// One thread sets the object up and tears it down; wait, join and the queries may come from
// any thread. Without a handle wait returns kWaitFailed, join false, the other value-returning
// operations the platform's failure (0; kThreadPriorityErrorReturn for priority). Without an
// implementation wait returns kWaitFailed and every other value-returning
// operation 0.
#pragma once

#include "nxsync/nx_imp.h"

namespace nxsync {

class CNXThread {
public:
    CNXThread();
    // Takes ownership of `implementation`, which may be null.
    explicit CNXThread(CThreadImp* implementation);
    virtual ~CNXThread();
    CNXThread(const CNXThread&) = delete;
    CNXThread& operator=(const CNXThread&) = delete;

    // Closes any handle, then starts routine(parameter); the id is known when this returns.
    virtual bool create(NXThreadRoutine routine, void* parameter);
    virtual void close();
    // kWaitSignaled once the routine has returned, kWaitTimedOut or kWaitFailed.
    virtual uint32_t wait(uint32_t ms);
    // Windows' priority levels (kThreadPriority...); nonzero when accepted. The level is
    // kept and answered by priority; the scheduler is left as it is.
    virtual int32_t setPriority(int priority);
    virtual int priority();
    virtual int32_t terminate();
    // kStillActive while the routine runs, then its result; nonzero on success.
    virtual int32_t exitCode(uint32_t& code);
    virtual uint32_t id();
    virtual bool join(uint32_t ms);

private:
    CThreadImp* imp_;
};

}  // namespace nxsync
