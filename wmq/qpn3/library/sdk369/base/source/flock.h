// The SDK's general lock: re-entrant for the thread that holds it.
#pragma once

#include <mutex>

#include "interfaces/ftypes.h"

namespace Kestrafin::Base::Thread {

class ILock {
public:
    virtual ~ILock() {}
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // True when the lock was taken without waiting.
    virtual bool trylock() = 0;
};

class FLock : public ILock {
public:
    // The name is not kept.
    explicit FLock(const char8* name = "FLock");
    ~FLock() override;

    void lock() override;
    void unlock() override;
    bool trylock() override;

private:
    std::recursive_mutex mutex;
};

// Holds an ILock for one scope.
class FGuard {
public:
    explicit FGuard(ILock& lock) : lock(lock) { lock.lock(); }
    ~FGuard() { lock.unlock(); }
    FGuard(const FGuard&) = delete;
    FGuard& operator=(const FGuard&) = delete;

private:
    ILock& lock;
};

}  // namespace Kestrafin::Base::Thread
