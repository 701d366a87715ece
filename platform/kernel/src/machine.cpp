/*
 * Builds, publishes and takes down the one simulated kernel a process may have at a time. The
 * constructor creates the pool, scheduler, object manager and remaining kernel parts in that
 * order, and other code reaches them through Machine::current(). shutdown() stops the threads and
 * reports leaks while the parts still exist; the destructor runs it if nobody has, then frees the
 * parts. Diagnostics from the whole kernel end up in report().
 */
#include "xhkernel/machine.h"

#include <cstdio>
#include <stdexcept>

#include "kernel_parts.h"
#include "pool.h"
#include "scheduler.h"
#include "time_host.h"
#include "xhkernel/ob.h"

namespace xh::km {

void resetTimerResolution();  // ke.cpp

namespace {
Machine* gCurrent = nullptr;
}

Machine::Machine(MachineOptions options) : options_(options) {
    if (gCurrent) throw std::logic_error("one kernel machine at a time");
    // Set before the parts are built, so that code run by their constructors can already use
    // current().
    gCurrent = this;
    resetTimerResolution();
    pool_ = std::make_unique<Pool>(*this, options_.poolLimitBytes);
    scheduler_ = std::make_unique<Scheduler>(*this, options_.clock, options_.startSystemTime);
    objects_ = std::make_unique<ObjectManager>(*this);
    createKernelParts(*this);
    if (options_.clock == ClockMode::Virtual) {
        // User-mode threads started from now on live in the machine's time.
        timeHost_ = std::make_unique<MachineTimeHost>(*scheduler_);
        xhplat::SetTimeHost(timeHost_.get());
    }
    if (options_.attachCreator) attachCurrentThread();
}

Machine::~Machine() {
    shutdown();
    scheduler_->shutdown();  // joins a system thread that shut the machine down, once it has ended
    destroyKernelParts(*this);
    objects_.reset();
    scheduler_.reset();
    timeHost_.reset();
    pool_.reset();
    gCurrent = nullptr;
}

Machine& Machine::current() {
    if (!gCurrent) throw std::logic_error("no kernel machine");
    return *gCurrent;
}

Machine* Machine::currentOrNull() { return gCurrent; }

void Machine::setDiagnosticHook(DiagnosticHook hook) { hook_ = std::move(hook); }

void Machine::report(DiagnosticKind kind, std::string message, uint32_t tag) {
    Diagnostic d{kind, std::move(message), tag};
    // A hook replaces the output to stderr.
    if (hook_) {
        hook_(d);
        return;
    }
    std::fprintf(stderr, "kernel: %s\n", d.message.c_str());
}

void Machine::attachCurrentThread() { scheduler_->attachPermanently(); }
void Machine::detachCurrentThread() { scheduler_->detachPermanently(); }

void Machine::runFor(int64_t milliseconds) {
    // Sleeps in the machine's time, which lets its other threads run meanwhile.
    LARGE_INTEGER t = relativeMs(milliseconds);
    KeDelayExecutionThread(KernelMode, false, &t);
}

int64_t Machine::now() const { return scheduler_->now(); }

void Machine::failAllocation(uint64_t n, uint32_t tag) { pool_->failAllocation(n, tag); }
size_t Machine::outstandingAllocations(uint32_t tag) const { return pool_->outstanding(tag); }

std::vector<PoolLeak> Machine::shutdown() {
    // Leaks are reported and returned once; later calls, the destructor's included, get an empty
    // list.
    if (shutDown_) return {};
    shutDown_ = true;
    // Removed only if it is still this machine's host, so one installed since stays.
    if (timeHost_ && xhplat::GetTimeHost() == timeHost_.get()) xhplat::SetTimeHost(nullptr);
    // A system thread that calls this stays attached and is joined by the destructor.
    if (auto* self = Scheduler::self(); self && !self->system) scheduler_->detachPermanently();
    shutdownKernelParts(*this);
    scheduler_->shutdown();
    // Comes before the leak count, so that objects held only by open handles are not counted.
    objects_->reportAndCloseHandles();
    auto leaks = pool_->leaks();
    for (const PoolLeak& l : leaks) {
        report(DiagnosticKind::PoolLeak,
               "pool leak: tag \"" + l.tagText + "\", " + std::to_string(l.blocks) + " block(s), " +
                   std::to_string(l.bytes) + " bytes",
               l.tag);
    }
    return leaks;
}

}  // namespace xh::km
