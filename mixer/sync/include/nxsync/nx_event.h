// An event, optionally named: objects of one name share one system event across processes.
//
// One thread sets the object up and tears it down; set, reset and wait on an existing handle
// may come from any thread. Nothing throws, nothing allocates after construction; waits block.
// Without a handle (before create/open, after close or a failed create/open) set and reset
// return 0 and wait returns kWaitFailed at once. Without an implementation (its allocation
// failed) wait returns kWaitFailed and every other operation that returns a value returns 0.
#pragma once

#include "nxsync/nx_imp.h"

namespace nxsync {

class CNXEvent {
public:
    CNXEvent();
    // Takes ownership of `implementation`, which may be null.
    explicit CNXEvent(CEventImp* implementation);
    virtual ~CNXEvent();
    CNXEvent(const CNXEvent&) = delete;
    CNXEvent& operator=(const CNXEvent&) = delete;

    // Closes any handle, then creates the event or, when the name exists, opens it: its reset
    // mode stays the one it was first created with. A null or empty name makes an unnamed one.
    virtual bool create(const char* name, bool manualReset);
    // Closes any handle, then opens an existing named event.
    virtual bool open(const char* name);
    virtual void close();
    virtual int32_t set();
    virtual int32_t reset();
    // kWaitSignaled, kWaitTimedOut or kWaitFailed; kInfinite waits without limit.
    virtual uint32_t wait(uint32_t ms);
    virtual int32_t signal();
    virtual bool waitSignaled(uint32_t ms);

private:
    CEventImp* imp_;
};

}  // namespace nxsync
