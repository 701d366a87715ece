// The implementations of the facades: Windows' semantics, over xhplat on every target.
#pragma once

#include <memory>
#include <thread>

#include "nxsync/nx_imp.h"
#include "xhplat/sync.h"

namespace nxsync {

// Owns at most one event handle. create and open drop the old one before trying for the new, so
// after a failure there is none.
class CWin32EventImp final : public CEventImp {
public:
    ~CWin32EventImp() override;
    bool create(const char* name, bool manualReset) override;
    bool open(const char* name) override;
    void close() override;
    int32_t set() override;
    int32_t reset() override;
    uint32_t wait(uint32_t ms) override;
    int32_t signal() override;
    bool waitSignaled(uint32_t ms) override;

private:
    xhplat::Handle handle_ = nullptr;
};

class CWin32MutexImp final : public CMutexImp {
public:
    ~CWin32MutexImp() override;
    bool create(const char* name) override;
    bool open(const char* name) override;
    void close() override;
    uint32_t wait(uint32_t ms) override;
    int32_t release() override;
    bool tryLock(uint32_t ms) override;
    // Lends the raw handle, null until create or open succeeds. It stays owned here and must not
    // be used after close, create or open has replaced it.
    void* handle() override { return handle_; }

private:
    xhplat::Handle handle_ = nullptr;
};

// Watches its thread through the shared state instead of the thread itself, so closing can let a
// running thread go without taking away what it still writes to.
class CWin32ThreadImp final : public CThreadImp {
public:
    ~CWin32ThreadImp() override;
    bool create(NXThreadRoutine routine, void* parameter) override;
    void close() override;
    uint32_t wait(uint32_t ms) override;
    int32_t setPriority(int priority) override;
    int priority() override;
    int32_t terminate() override;
    int32_t exitCode(uint32_t& code) override;
    uint32_t id() override { return id_; }
    bool join(uint32_t ms) override;

    struct Shared;

private:
    // The "handle": the state shared with the running thread, which keeps it alive as well.
    std::shared_ptr<Shared> shared_;
    // Must be joined or detached before it is destroyed or assigned again while joinable, as
    // std::thread would otherwise terminate the process; close sees to that.
    std::thread thread_;
    uint32_t id_ = 0;
};

}  // namespace nxsync
