// Platform implementations behind the synchronisation facades. Virtual operations are in the
// order of the facades' own; results are Windows' on every target.
#pragma once

#include <cstdint>

#include "xhplat/comcall.h"

namespace nxsync {

// Raw wait results and the infinite time.
inline constexpr uint32_t kWaitSignaled = 0x00000000;
inline constexpr uint32_t kWaitAbandoned = 0x00000080;  // owner ended holding the mutex: now ours
inline constexpr uint32_t kWaitTimedOut = 0x00000102;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Thread priorities (Windows' values) and the answers of the thread queries.
inline constexpr int kThreadPriorityIdle = -15;
inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityBelowNormal = -1;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 1;
inline constexpr int kThreadPriorityHighest = 2;
inline constexpr int kThreadPriorityTimeCritical = 15;
inline constexpr int kThreadPriorityErrorReturn = 0x7FFFFFFF;
inline constexpr uint32_t kStillActive = 259;  // exit code of a thread that still runs

// A thread routine: one pointer-sized argument, a 32-bit result.
using NXThreadRoutine = uint32_t(XH_COMCALL*)(void* parameter);

class CEventImp {
public:
    virtual ~CEventImp() = default;
    virtual bool create(const char* name, bool manualReset) = 0;
    virtual bool open(const char* name) = 0;
    virtual void close() = 0;
    virtual int32_t set() = 0;
    virtual int32_t reset() = 0;
    virtual uint32_t wait(uint32_t ms) = 0;
    virtual int32_t signal() = 0;
    virtual bool waitSignaled(uint32_t ms) = 0;
};

class CMutexImp {
public:
    virtual ~CMutexImp() = default;
    virtual bool create(const char* name) = 0;
    virtual bool open(const char* name) = 0;
    virtual void close() = 0;
    virtual uint32_t wait(uint32_t ms) = 0;
    virtual int32_t release() = 0;
    virtual bool tryLock(uint32_t ms) = 0;
    // The platform handle (the base has none).
    virtual void* handle() { return nullptr; }
};

class CThreadImp {
public:
    virtual ~CThreadImp() = default;
    virtual bool create(NXThreadRoutine routine, void* parameter) = 0;
    virtual void close() = 0;
    virtual uint32_t wait(uint32_t ms) = 0;
    virtual int32_t setPriority(int priority) = 0;
    virtual int priority() = 0;
    virtual int32_t terminate() = 0;
    virtual int32_t exitCode(uint32_t& code) = 0;
    virtual uint32_t id() = 0;
    virtual bool join(uint32_t ms) = 0;
};

}  // namespace nxsync
