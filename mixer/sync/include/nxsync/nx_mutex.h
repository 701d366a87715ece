// A mutex, optionally named, recursive for its owning thread. When the owning thread or its
// process ends holding it, the next wait returns kWaitAbandoned and already owns it.
//
// Thread rules and the handle and implementation rules are the event's (nx_event.h); release
// must come from the owning thread.
#pragma once

#include "nxsync/nx_imp.h"

namespace nxsync {

class CNXMutex {
public:
    CNXMutex();
    // Takes ownership of `implementation`, which may be null.
    explicit CNXMutex(CMutexImp* implementation);
    virtual ~CNXMutex();
    CNXMutex(const CNXMutex&) = delete;
    CNXMutex& operator=(const CNXMutex&) = delete;

    // Closes any handle, then creates the mutex (not owned) or opens the existing one.
    virtual bool create(const char* name);
    virtual bool open(const char* name);
    virtual void close();
    // kWaitSignaled (now owned), kWaitAbandoned (now owned), kWaitTimedOut or kWaitFailed.
    virtual uint32_t wait(uint32_t ms);
    virtual int32_t release();
    // True only for kWaitSignaled: after kWaitAbandoned the caller owns the mutex all the same.
    virtual bool tryLock(uint32_t ms);
    virtual CMutexImp* implementation();

private:
    CMutexImp* imp_;
};

}  // namespace nxsync
