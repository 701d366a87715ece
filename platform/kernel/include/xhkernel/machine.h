// The simulated machine: one kernel instance with its scheduler, pool, object manager,
// registry, I/O manager and buses. Create one per test (or per process); the kernel API
// functions work on the current machine.
//
// Scheduling model. Simulated threads (system threads, work-item workers, and every thread
// while it is inside a kernel call or attached) run one at a time, as on one processor: a
// thread runs until it waits, then the next ready thread (highest priority first, first come
// first served) runs. DPCs run when the current thread's IRQL drops below DISPATCH_LEVEL, or
// on the idle loop. In virtual-time mode the clock moves only when no simulated thread can
// run: it jumps to the next timer or time-out, so results are the same on every run. In
// real-time mode the idle loop sleeps until the next due time instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xhkernel/ke.h"

namespace xh::km {

enum class ClockMode { Virtual, RealTime };

struct OsVersion {
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t build = 19045;
};

struct MachineOptions {
    ClockMode clock = ClockMode::Virtual;
    OsVersion os;
    // System time at start (100-ns units since 1601); 2024-01-01 00:00 UTC by default.
    int64_t startSystemTime = 133485408000000000LL;
    // The creating thread becomes a simulated thread (see Machine::attachCurrentThread), so
    // virtual time does not run ahead while it works. A creator that will block outside the
    // kernel (joining an OS thread that calls in) should detach first.
    bool attachCreator = true;
    // Bytes the pool can hold at once; an allocation beyond it returns null.
    size_t poolLimitBytes = size_t(512) << 20;
    // Real time the machine stands still (no thread can run, no timer is due, some thread
    // waits) before it reports the waiting threads as a deadlock.
    uint32_t stallReportMs = 2000;
};

// Reports of rule violations and teardown findings. Tests install a recording hook.
enum class DiagnosticKind {
    BlockingWaitAtDispatch,  // a wait that could block at DISPATCH_LEVEL (spin lock, DPC)
    SpinLockMisuse,          // recursive acquire, release of a lock not held, wrong IRQL
    IrqlMisuse,              // lowering above the current IRQL, paged pool at DISPATCH_LEVEL
    PoolLeak,                // allocation left at teardown
    PoolMisuse,              // free of an unknown block, tag mismatch, active timer freed
    ObjectMisuse,            // reference of an unknown object, handle leak
    IrpMisuse,               // stack overrun, completion of a completed IRP
    ThreadLeak,              // system thread still running at teardown
    Deadlock,                // a thread ended owning a kernel mutex; every thread waits with no timer due
    BusyWait,                // a thread spins on the performance counter without waiting
};
struct Diagnostic {
    DiagnosticKind kind;
    std::string message;
    uint32_t tag = 0;  // pool tag for pool findings
};
using DiagnosticHook = std::function<void(const Diagnostic&)>;

struct PoolLeak {
    uint32_t tag;
    std::string tagText;
    size_t blocks;
    size_t bytes;
};

class Scheduler;
class Pool;
class ObjectManager;
class Registry;
class IoManager;
class UsbBus;
class MachineTimeHost;

// In virtual time the machine is the time host of the user-mode platform layer
// (xhplat/timehost.h): threads started through xhplat::Thread while it lives are simulated
// threads too, and their waits, sleeps and time reads follow its clock. They must end before
// the machine does.
class Machine {
public:
    explicit Machine(MachineOptions options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& current();
    static Machine* currentOrNull();

    const MachineOptions& options() const { return options_; }
    void setOsVersion(OsVersion v) { options_.os = v; }

    void setDiagnosticHook(DiagnosticHook hook);
    void report(DiagnosticKind kind, std::string message, uint32_t tag = 0);

    // Makes the calling thread a simulated thread until detach: virtual time then waits
    // for it too, so a test's main thread can drive the machine step by step.
    void attachCurrentThread();
    void detachCurrentThread();
    // Lets the machine run for the given time (a kernel delay of the calling thread).
    void runFor(int64_t milliseconds);
    // Virtual (or real) time since start, 100-ns units.
    int64_t now() const;

    // Pool fault injection: the n-th allocation from now (1 = the next) fails; with a tag,
    // only allocations of that tag count.
    void failAllocation(uint64_t n, uint32_t tag = 0);
    size_t outstandingAllocations(uint32_t tag = 0) const;

    // Ends the machine: stops the workers, reports system threads still running and every
    // pool block left (DiagnosticKind::PoolLeak, one report per tag) and returns the leaks.
    std::vector<PoolLeak> shutdown();
    bool isShutDown() const { return shutDown_; }

    Scheduler& scheduler() { return *scheduler_; }
    Pool& pool() { return *pool_; }
    ObjectManager& objects() { return *objects_; }
    Registry& registry() { return *registry_; }
    IoManager& io() { return *io_; }
    UsbBus& usb() { return *usb_; }
    // Owned by the machine; created and destroyed by the kernel parts.
    Registry* registry_ = nullptr;
    IoManager* io_ = nullptr;
    UsbBus* usb_ = nullptr;

private:
    MachineOptions options_;
    DiagnosticHook hook_;
    std::unique_ptr<Pool> pool_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ObjectManager> objects_;
    std::unique_ptr<MachineTimeHost> timeHost_;
    bool shutDown_ = false;
};

}  // namespace xh::km
