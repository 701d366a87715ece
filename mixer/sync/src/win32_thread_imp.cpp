/*
 * Runs a routine on a std::thread and presents it like a Windows thread handle. The object and the
 * thread both hold one Shared block: the thread stores its result there and then sets the ended
 * event, on which wait, join and close rely. Closing gives up the object's hold while a running
 * routine carries on.
 */
#include <atomic>
#include <future>
#include <system_error>

#include "win32_imps.h"
#include "xhplat/thread.h"

namespace nxsync {

// The last holder to let go closes the event, so a thread whose object was closed can still set
// it.
struct CWin32ThreadImp::Shared {
    xhplat::Handle ended = nullptr;  // manual-reset, set once the routine has returned
    std::atomic<uint32_t> exitCode{kStillActive};
    std::atomic<int> priority{kThreadPriorityNormal};

    ~Shared() {
        if (ended) xhplat::HandleClose(ended);
    }
};

namespace {

// An unlisted level is refused by setPriority, which then keeps the level stored before.
bool IsPriorityLevel(int p) {
    switch (p) {
        case kThreadPriorityIdle:
        case kThreadPriorityLowest:
        case kThreadPriorityBelowNormal:
        case kThreadPriorityNormal:
        case kThreadPriorityAboveNormal:
        case kThreadPriorityHighest:
        case kThreadPriorityTimeCritical: return true;
        default: return false;
    }
}

}  // namespace

CWin32ThreadImp::~CWin32ThreadImp() { close(); }

bool CWin32ThreadImp::create(NXThreadRoutine routine, void* parameter) {
    close();
    if (!routine) return false;
    try {
        auto shared = std::make_shared<Shared>();
        // Manual reset keeps the event set, so a join and the zero-length wait in a later close
        // both see the end.
        shared->ended = xhplat::EventCreate(true, false);
        if (!shared->ended) return false;
        std::promise<uint32_t> started;
        std::future<uint32_t> startedId = started.get_future();
        thread_ = std::thread([shared, routine, parameter, started = std::move(started)]() mutable {
            started.set_value(xhplat::CurrentThreadId());
            // The result is stored before the event is set, so a caller whose wait succeeded reads
            // it and not the initial kStillActive.
            shared->exitCode = routine(parameter);
            xhplat::EventSet(shared->ended);
        });
        // Blocks until the thread has reported its id, which it does before entering the routine.
        // The routine may therefore be running, or even done, when create returns.
        id_ = startedId.get();
        shared_ = std::move(shared);
        return true;
    } catch (const std::exception&) {  // no memory or no thread: no handle
        return false;
    }
}

void CWin32ThreadImp::close() {
    if (thread_.joinable()) {
        // A thread past its routine is joined (it is only unwinding); a running one goes on
        // by itself and keeps the shared state alive.
        if (shared_ && xhplat::WaitOne(shared_->ended, 0) == kWaitSignaled &&
            thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        else
            thread_.detach();
    }
    shared_.reset();
}

uint32_t CWin32ThreadImp::wait(uint32_t ms) {
    return shared_ ? xhplat::WaitOne(shared_->ended, ms) : kWaitFailed;
}

int32_t CWin32ThreadImp::setPriority(int priority) {
    if (!shared_ || !IsPriorityLevel(priority)) return 0;
    shared_->priority = priority;
    return 1;
}

int CWin32ThreadImp::priority() { return shared_ ? shared_->priority.load() : kThreadPriorityErrorReturn; }

int32_t CWin32ThreadImp::terminate() { return 0; }

// Without shared state code stays untouched, so the return value has to be checked first.
int32_t CWin32ThreadImp::exitCode(uint32_t& code) {
    if (!shared_) return 0;
    code = shared_->exitCode;
    return 1;
}

bool CWin32ThreadImp::join(uint32_t ms) { return wait(ms) == kWaitSignaled; }

}  // namespace nxsync
