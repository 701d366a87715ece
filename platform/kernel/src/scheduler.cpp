#include "scheduler.h"

#include <algorithm>
#include <chrono>

namespace xh::km {

using detail::ThreadRec;
using detail::ThreadState;
using detail::WaitBlock;

namespace {
thread_local ThreadRec* tlsSelf = nullptr;

int64_t steadyNow100ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}
}  // namespace

Scheduler::Scheduler(Machine& machine, ClockMode mode, int64_t startSystemTime)
    : machine_(machine), mode_(mode), startSystemTime_(startSystemTime), realStart_(steadyNow100ns()) {
    idle_.id = 0;
    idle_.system = true;
    current_ = &idle_;
    idleThread_ = std::thread([this] { idleLoop(); });
}

Scheduler::~Scheduler() { shutdown(); }

ThreadRec* Scheduler::self() { return tlsSelf; }

void releaseThreadObject(KTHREAD* t);  // ob.cpp

int64_t Scheduler::rawNow() const {
    return mode_ == ClockMode::Virtual ? virtualNow_ : steadyNow100ns() - realStart_ + virtualNow_;
}

int64_t Scheduler::now() const {
    std::lock_guard<std::mutex> g(m_);
    return rawNow();
}

void Scheduler::stall(int64_t units) {
    std::lock_guard<std::mutex> g(m_);
    // A busy wait consumes time; in real-time mode the extra offset keeps the clock monotonic
    // without sleeping.
    virtualNow_ += units;
}

int64_t Scheduler::deadlineFor(const LARGE_INTEGER* timeout) const {
    if (!timeout) return -1;
    int64_t t = timeout->QuadPart;
    if (t <= 0) return now() - t;
    return t - startSystemTime_;
}

ThreadRec* Scheduler::enter() {
    ThreadRec* r = tlsSelf;
    if (r) {
        ++r->attachCount;
        return r;
    }
    r = new ThreadRec();
    r->temporary = true;
    r->attachCount = 1;
    tlsSelf = r;
    Lock lock(m_);
    r->id = nextThreadId_++;
    makeReady(r);
    if (current_ == &idle_) idle_.cv.notify_all();
    waitToken(lock, r);
    return r;
}

void Scheduler::leave() {
    ThreadRec* r = tlsSelf;
    if (!r) return;
    if (r->irql < DISPATCH_LEVEL && r->dpcDepth == 0) drainDpcs();
    if (--r->attachCount > 0) return;
    if (!r->temporary) {
        r->attachCount = 1;  // simulated threads stay attached for life
        return;
    }
    {
        Lock lock(m_);
        r->state = ThreadState::Terminated;
        handOff(lock);
    }
    tlsSelf = nullptr;
    if (r->kthread) releaseThreadObject(r->kthread);
    delete r;
}

void Scheduler::attachPermanently() {
    ThreadRec* r = enter();
    if (r->temporary) {
        r->temporary = false;  // the extra attach count from enter() keeps it attached
    } else {
        leave();
    }
}

void Scheduler::detachPermanently() {
    ThreadRec* r = tlsSelf;
    if (!r || r->system) return;
    r->temporary = true;
    r->attachCount = 1;
    leave();
}

void Scheduler::makeReady(ThreadRec* t) {
    t->state = ThreadState::Ready;
    auto pos = std::find_if(ready_.begin(), ready_.end(),
                            [t](ThreadRec* o) { return o->priority < t->priority; });
    ready_.insert(pos, t);
}

void Scheduler::handOff(Lock&) {
    if (!ready_.empty()) {
        ThreadRec* next = ready_.front();
        ready_.erase(ready_.begin());
        next->state = ThreadState::Running;
        current_ = next;
        next->cv.notify_all();
    } else {
        current_ = &idle_;
        idle_.cv.notify_all();
    }
}

void Scheduler::waitToken(Lock& lock, ThreadRec* r) {
    r->cv.wait(lock, [&] { return current_ == r; });
    r->state = ThreadState::Running;
}

void Scheduler::unlinkWait(ThreadRec* t) {
    for (uint32_t i = 0; i < t->waitCount; ++i) {
        WaitBlock* wb = &t->waitBlocks[i];
        DISPATCHER_HEADER* h = wb->object;
        if (wb->prev) wb->prev->next = wb->next; else h->WaitListHead = wb->next;
        if (wb->next) wb->next->prev = wb->prev; else h->WaitListTail = wb->prev;
        wb->next = wb->prev = nullptr;
    }
    t->waitCount = 0;
    if (t->timeoutDue >= 0) {
        timers_.erase(TimerKey{t->timeoutDue, t->timeoutSeq, t, true});
        t->timeoutDue = -1;
    }
}

void Scheduler::wake(ThreadRec* t, NTSTATUS status) {
    unlinkWait(t);
    t->waitStatus = status;
    makeReady(t);
}

bool Scheduler::signaledFor(DISPATCHER_HEADER* h, ThreadRec* r) const {
    if (h->Type == kObjMutex) {
        auto* m = reinterpret_cast<KMUTEX*>(h);
        return m->Owner == nullptr || m->Owner == r;
    }
    return h->SignalState > 0;
}

void Scheduler::acquire(DISPATCHER_HEADER* h, ThreadRec* r) {
    switch (h->Type) {
    case kObjSynchronizationEvent:
        h->SignalState = 0;
        break;
    case kObjTimer:
        if (reinterpret_cast<KTIMER*>(h)->Synchronization) h->SignalState = 0;
        break;
    case kObjMutex: {
        auto* m = reinterpret_cast<KMUTEX*>(h);
        m->Owner = r;
        ++m->RecursionCount;
        h->SignalState = 0;
        break;
    }
    default:
        break;
    }
}

// Wakes the waiters an object's new state satisfies, first come first served.
void Scheduler::satisfyWaiters(DISPATCHER_HEADER* h) {
    while (WaitBlock* wb = h->WaitListHead) {
        ThreadRec* t = wb->thread;
        if (!signaledFor(h, t)) break;
        const uint32_t index = wb->index;
        acquire(h, t);
        wake(t, STATUS_WAIT_0 + static_cast<NTSTATUS>(index));  // unlinks every block of t
    }
}

NTSTATUS Scheduler::wait(DISPATCHER_HEADER** objects, uint32_t count, int64_t deadline, bool poll) {
    ThreadRec* r = enter();
    struct Leave {
        Scheduler* s;
        ~Leave() { s->leave(); }
    } leaveGuard{this};
    if (r->aborting) throw detail::ThreadAbort{};
    if (r->irql >= DISPATCH_LEVEL && !poll) {
        machine_.report(DiagnosticKind::BlockingWaitAtDispatch,
                        r->spinLocksHeld ? "blocking wait while holding a spin lock"
                        : r->dpcDepth   ? "blocking wait inside a DPC"
                                        : "blocking wait at DISPATCH_LEVEL");
        poll = true;
    }
    Lock lock(m_);
    for (uint32_t i = 0; i < count; ++i) {
        if (signaledFor(objects[i], r)) {
            acquire(objects[i], r);
            return STATUS_WAIT_0 + static_cast<NTSTATUS>(i);
        }
    }
    if (poll || (deadline >= 0 && deadline <= rawNow())) return STATUS_TIMEOUT;
    r->waitCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        WaitBlock* wb = &r->waitBlocks[i];
        DISPATCHER_HEADER* h = objects[i];
        *wb = WaitBlock{r, h, nullptr, h->WaitListTail, i};
        if (h->WaitListTail) h->WaitListTail->next = wb; else h->WaitListHead = wb;
        h->WaitListTail = wb;
    }
    if (deadline >= 0) {
        r->timeoutDue = deadline;
        r->timeoutSeq = ++timerSeq_;
        timers_.insert(TimerKey{deadline, r->timeoutSeq, r, true});
    }
    r->state = ThreadState::Waiting;
    handOff(lock);
    waitToken(lock, r);
    if (r->aborting) {
        lock.unlock();
        throw detail::ThreadAbort{};
    }
    return r->waitStatus;
}

LONG Scheduler::setEvent(KEVENT* e) {
    Lock lock(m_);
    LONG prev = e->Header.SignalState;
    e->Header.SignalState = 1;
    satisfyWaiters(&e->Header);
    return prev;
}

LONG Scheduler::resetEvent(KEVENT* e) {
    Lock lock(m_);
    LONG prev = e->Header.SignalState;
    e->Header.SignalState = 0;
    return prev;
}

LONG Scheduler::releaseMutex(KMUTEX* m) {
    ThreadRec* r = tlsSelf;
    Lock lock(m_);
    if (m->Owner != r || m->RecursionCount <= 0) {
        lock.unlock();
        machine_.report(DiagnosticKind::ObjectMisuse, "mutex released by a thread that does not own it");
        return 0;
    }
    if (--m->RecursionCount == 0) {
        m->Owner = nullptr;
        m->Header.SignalState = 1;
        satisfyWaiters(&m->Header);
    }
    return 0;
}

void Scheduler::signalThread(KTHREAD*, DISPATCHER_HEADER* header) {
    Lock lock(m_);
    header->SignalState = 1;
    satisfyWaiters(header);
}

bool Scheduler::setTimer(KTIMER* t, int64_t due, int64_t period, KDPC* dpc) {
    Lock lock(m_);
    bool was = t->Inserted != 0;
    if (was) timers_.erase(TimerKey{t->DueTime, t->Sequence, t, false});
    t->Header.SignalState = 0;
    t->DueTime = due;
    t->Period = period;
    t->Dpc = dpc;
    t->Sequence = ++timerSeq_;
    t->Inserted = 1;
    timers_.insert(TimerKey{due, t->Sequence, t, false});
    if (current_ == &idle_) idle_.cv.notify_all();
    return was;
}

bool Scheduler::cancelTimer(KTIMER* t) {
    Lock lock(m_);
    bool was = t->Inserted != 0;
    if (was) timers_.erase(TimerKey{t->DueTime, t->Sequence, t, false});
    t->Inserted = 0;
    return was;
}

void Scheduler::fireDueTimers() {
    const int64_t now = rawNow();
    while (!timers_.empty() && timers_.begin()->due <= now) {
        TimerKey key = *timers_.begin();
        timers_.erase(timers_.begin());
        if (key.isThread) {
            auto* t = static_cast<ThreadRec*>(key.item);
            t->timeoutDue = -1;
            wake(t, STATUS_TIMEOUT);
            continue;
        }
        auto* t = static_cast<KTIMER*>(key.item);
        t->Header.SignalState = 1;
        satisfyWaiters(&t->Header);
        if (t->Period > 0) {
            t->DueTime = key.due + t->Period;
            if (t->DueTime <= now && mode_ == ClockMode::RealTime) t->DueTime = now + t->Period;
            t->Sequence = ++timerSeq_;
            timers_.insert(TimerKey{t->DueTime, t->Sequence, t, false});
        } else {
            t->Inserted = 0;
        }
        if (KDPC* d = t->Dpc; d && !d->Inserted) {
            d->Inserted = 1;
            d->SystemArgument1 = nullptr;
            d->SystemArgument2 = nullptr;
            d->Next = nullptr;
            if (dpcTail_) dpcTail_->Next = d; else dpcHead_ = d;
            dpcTail_ = d;
        }
    }
}

bool Scheduler::queueDpc(KDPC* dpc, PVOID a1, PVOID a2) {
    ThreadRec* r = enter();
    bool queued = false;
    {
        Lock lock(m_);
        if (!dpc->Inserted) {
            dpc->Inserted = 1;
            dpc->SystemArgument1 = a1;
            dpc->SystemArgument2 = a2;
            dpc->Next = nullptr;
            if (dpcTail_) dpcTail_->Next = dpc; else dpcHead_ = dpc;
            dpcTail_ = dpc;
            queued = true;
        }
    }
    (void)r;
    leave();  // runs the queue at once when the caller is below DISPATCH_LEVEL
    return queued;
}

bool Scheduler::removeDpc(KDPC* dpc) {
    Lock lock(m_);
    if (!dpc->Inserted) return false;
    KDPC* prev = nullptr;
    for (KDPC* d = dpcHead_; d; prev = d, d = d->Next) {
        if (d != dpc) continue;
        if (prev) prev->Next = d->Next; else dpcHead_ = d->Next;
        if (dpcTail_ == d) dpcTail_ = prev;
        break;
    }
    dpc->Inserted = 0;
    return true;
}

void Scheduler::drainDpcs() {
    ThreadRec* r = tlsSelf;
    if (!r) return;
    for (;;) {
        KDPC* d;
        {
            Lock lock(m_);
            d = dpcHead_;
            if (!d) return;
            dpcHead_ = d->Next;
            if (!dpcHead_) dpcTail_ = nullptr;
            d->Inserted = 0;
        }
        KIRQL old = r->irql;
        r->irql = DISPATCH_LEVEL;
        ++r->dpcDepth;
        d->DeferredRoutine(d, d->DeferredContext, d->SystemArgument1, d->SystemArgument2);
        --r->dpcDepth;
        if (r->spinLocksHeld) machine_.report(DiagnosticKind::SpinLockMisuse, "DPC returned holding a spin lock");
        r->irql = old;
    }
}

void Scheduler::flushDpcs() {
    enter();
    leave();
}

KIRQL Scheduler::raiseIrql(KIRQL to) {
    ThreadRec* r = enter();
    KIRQL old = r->irql;
    if (to < old) machine_.report(DiagnosticKind::IrqlMisuse, "KeRaiseIrql to a lower IRQL");
    r->irql = to;
    return old;  // the attach count taken here is dropped by lowerIrql
}

void Scheduler::lowerIrql(KIRQL to) {
    ThreadRec* r = tlsSelf;
    if (!r) {
        machine_.report(DiagnosticKind::IrqlMisuse, "KeLowerIrql without a raise");
        return;
    }
    if (to > r->irql) machine_.report(DiagnosticKind::IrqlMisuse, "KeLowerIrql to a higher IRQL");
    r->irql = to;
    leave();
}

ThreadRec* Scheduler::createThread(KSTART_ROUTINE routine, PVOID context, KTHREAD* object, bool worker) {
    auto* rec = new ThreadRec();
    rec->system = true;
    rec->worker = worker;
    rec->kthread = object;
    {
        Lock lock(m_);
        rec->id = nextThreadId_++;
        threads_.push_back(rec);
        makeReady(rec);
        if (current_ == &idle_) idle_.cv.notify_all();
    }
    rec->os = std::thread([this, rec, routine, context] { runThread(rec, routine, context); });
    return rec;
}

void finishThreadObject(KTHREAD* t);  // ob.cpp

void Scheduler::runThread(ThreadRec* rec, KSTART_ROUTINE routine, PVOID context) {
    tlsSelf = rec;
    rec->attachCount = 1;
    {
        Lock lock(m_);
        waitToken(lock, rec);
    }
    try {
        if (!rec->aborting) routine(context);
    } catch (const detail::ThreadExit&) {
    } catch (const detail::ThreadAbort&) {
    }
    rec->irql = PASSIVE_LEVEL;
    drainDpcs();
    if (rec->kthread) finishThreadObject(rec->kthread);  // signals waiters, drops the run reference
    Lock lock(m_);
    rec->state = ThreadState::Terminated;
    handOff(lock);
}

void Scheduler::setPriority(ThreadRec* t, KPRIORITY p) {
    Lock lock(m_);
    t->priority = p;
    auto it = std::find(ready_.begin(), ready_.end(), t);
    if (it != ready_.end()) {
        ready_.erase(it);
        makeReady(t);
    }
}

void Scheduler::idleLoop() {
    tlsSelf = &idle_;
    idle_.attachCount = 1;
    Lock lock(m_);
    for (;;) {
        idle_.cv.wait(lock, [&] { return stop_ || current_ == &idle_; });
        if (stop_) break;
        fireDueTimers();
        if (dpcHead_) {
            lock.unlock();
            drainDpcs();
            lock.lock();
            continue;
        }
        if (!ready_.empty()) {
            handOff(lock);
            continue;
        }
        if (timers_.empty()) {
            idle_.cv.wait(lock, [&] { return stop_ || !ready_.empty() || dpcHead_ || !timers_.empty(); });
            continue;
        }
        const int64_t due = timers_.begin()->due;
        if (mode_ == ClockMode::Virtual) {
            if (due > virtualNow_) virtualNow_ = due;
            continue;
        }
        const int64_t wait100ns = due - rawNow();
        if (wait100ns > 0) {
            idle_.cv.wait_for(lock, std::chrono::nanoseconds(wait100ns * 100), [&] {
                return stop_ || !ready_.empty() || dpcHead_ || timers_.empty() || timers_.begin()->due < due;
            });
        }
    }
}

void Scheduler::forgetRange(const void* begin, size_t size) {
    auto inRange = [&](const void* p) {
        auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(begin);
        return a >= b && a < b + size;
    };
    bool timerFound = false, dpcFound = false;
    {
        Lock lock(m_);
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (!it->isThread && inRange(it->item)) {
                static_cast<KTIMER*>(it->item)->Inserted = 0;
                it = timers_.erase(it);
                timerFound = true;
            } else {
                ++it;
            }
        }
        KDPC* prev = nullptr;
        for (KDPC* d = dpcHead_; d;) {
            KDPC* next = d->Next;
            if (inRange(d)) {
                if (prev) prev->Next = next; else dpcHead_ = next;
                if (dpcTail_ == d) dpcTail_ = prev;
                dpcFound = true;
            } else {
                prev = d;
            }
            d = next;
        }
    }
    if (timerFound) machine_.report(DiagnosticKind::PoolMisuse, "freed memory holds an armed timer");
    if (dpcFound) machine_.report(DiagnosticKind::PoolMisuse, "freed memory holds a queued DPC");
}

void Scheduler::shutdown() {
    if (!idleThread_.joinable()) return;
    // Simulated threads still alive are told to end: their current or next wait throws.
    std::vector<ThreadRec*> alive;
    {
        Lock lock(m_);
        for (ThreadRec* t : threads_) {
            if (t->state == ThreadState::Terminated) continue;
            alive.push_back(t);
        }
    }
    for (ThreadRec* t : alive) {
        if (!t->worker) machine_.report(DiagnosticKind::ThreadLeak, "system thread still running at teardown");
    }
    {
        Lock lock(m_);
        for (ThreadRec* t : alive) {
            t->aborting = true;
            if (t->state == ThreadState::Waiting) wake(t, STATUS_TIMEOUT);
        }
        if (current_ == &idle_) idle_.cv.notify_all();
    }
    for (ThreadRec* t : alive) {
        Lock lock(m_);
        // Wait (outside the simulation) until the thread has ended.
        while (t->state != ThreadState::Terminated) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
    }
    {
        Lock lock(m_);
        stop_ = true;
        idle_.cv.notify_all();
    }
    idleThread_.join();
    for (ThreadRec* t : threads_) {
        if (t->os.joinable()) t->os.join();
        delete t;
    }
    threads_.clear();
}

}  // namespace xh::km
