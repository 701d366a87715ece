/*
 * Runs simulated threads one at a time on real OS threads: current_ names the holder of the turn,
 * and the others sleep on their own condition variables until handOff picks them. A wait links the
 * thread into its objects' lists and, if it has a deadline, into timers_, then passes the turn on.
 * Signalling an object acquires it for its waiters and moves them to ready_, while the signalling
 * thread keeps running. When ready_ is empty the idle thread gets the turn: it fires timers, runs
 * queued DPCs and moves virtual time on. m_ guards this state and is released before DPC routines
 * and diagnostic reports run.
 */
#include "scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace xh::km {

using detail::ThreadRec;
using detail::ThreadState;
using detail::tlsSelf;
using detail::WaitBlock;

// Null until the thread attaches through enter, adoptForeign, runThread or idleLoop; leave clears
// it again when it frees a temporary record.
constinit thread_local ThreadRec* detail::tlsSelf = nullptr;

namespace {

int64_t steadyNow100ns() {
    using namespace std::chrono;
    // Clock units here are 100 ns, so 1 ms is 1,000,000 ns / 100 = 10,000 units.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}
}  // namespace

Scheduler::Scheduler(Machine& machine, ClockMode mode, int64_t startSystemTime)
    : machine_(machine), mode_(mode), startSystemTime_(startSystemTime), realStart_(steadyNow100ns()) {
    userChange_.Type = kObjNotificationEvent;
    idle_.id = 0;
    idle_.system = true;
    // The idle record must hold the turn before its OS thread starts, because the loop's first
    // step waits for current_ to be idle_.
    current_ = &idle_;
    idleThread_ = std::thread([this] { idleLoop(); });
}

Scheduler::~Scheduler() { shutdown(); }

void releaseThreadObject(KTHREAD* t);  // ob.cpp

// Expects m_ held, since stall changes virtualNow_ under it. In real time virtualNow_ is only the
// sum of the stalls: 500 units elapsed plus stall(200) reads as 700.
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

// Zero or negative is relative: -10000 at machine time 5000 gives 15000, and 0 gives the current
// time, which is already due. Positive is absolute system time, rebased on the machine's start.
// now() locks m_, so the caller must not hold it.
int64_t Scheduler::deadlineFor(const LARGE_INTEGER* timeout) const {
    if (!timeout) return -1;
    int64_t t = timeout->QuadPart;
    if (t <= 0) return now() - t;
    return t - startSystemTime_;
}

// Nested calls on an attached thread only count up and take no lock. The first call from an
// unattached thread queues a new record and blocks until that record gets the turn. Each call
// needs a matching leave.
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
    all_.insert(r);
    makeReady(r);
    waitToken(lock, r);
    return r;
}

// The record joins ready_ before its OS thread runs. If the turn reaches it early, the simulation
// stands still until adoptForeign arrives and finds current_ already set. temporary stays false,
// so leave does not free the record.
ThreadRec* Scheduler::prepareForeign() {
    auto* r = new ThreadRec();
    r->foreign = true;
    r->attachCount = 1;
    Lock lock(m_);
    r->id = nextThreadId_++;
    all_.insert(r);
    makeReady(r);
    return r;
}

void Scheduler::adoptForeign(ThreadRec* r) {
    tlsSelf = r;
    Lock lock(m_);
    waitToken(lock, r);
}

uint64_t Scheduler::userChanges() const {
    std::lock_guard<std::mutex> g(m_);
    return userChanges_;
}

// The signal is up only while the current waiters are released, all under one hold of m_. A thread
// that comes later learns of the change from the counter instead.
void Scheduler::notifyUserChange() {
    Lock lock(m_);
    ++userChanges_;
    userChange_.SignalState = 1;
    satisfyWaiters(&userChange_);
    userChange_.SignalState = 0;
}

// wait compares `seen` with the counter and queues the thread under the same lock, so a change
// after the caller read userChanges() is not lost: with seen 4 and the counter at 5 it returns at
// once.
void Scheduler::waitUserChange(uint64_t seen, int64_t deadline) {
    DISPATCHER_HEADER* h = &userChange_;
    wait(&h, 1, deadline, false, &seen);
}

bool Scheduler::hasWaiters(DISPATCHER_HEADER* h) {
    std::lock_guard<std::mutex> g(m_);
    return h->WaitListHead != nullptr;
}

int64_t Scheduler::readCounter() {
    // Reads beyond this many without a wait are a busy wait: each then moves the clock 1 us,
    // and one that has moved it 10 ms is reported.
    constexpr uint32_t kFreeReads = 64;
    constexpr int64_t kReportAfter = 100000;
    ThreadRec* r = tlsSelf;
    bool report = false;
    int64_t now;
    {
        Lock lock(m_);
        // The first 64 reads are free and the 65th is the first to move the clock. The idle thread
        // and unattached threads are not charged.
        if (mode_ == ClockMode::Virtual && r && r != &idle_ && ++r->counterReads > kFreeReads) {
            virtualNow_ += 10;
            r->spinAdvanced += 10;
            // Equality makes the report come once per run of reads: spinAdvanced grows by 10 and
            // meets 100000 on charged read 10,000, which is read 10,064. wait() resets both
            // counters.
            report = r->spinAdvanced == kReportAfter;
        }
        now = rawNow();
    }
    if (report)
        machine_.report(DiagnosticKind::BusyWait, "thread " + std::to_string(r->id) +
                                                      " spins on the performance counter without waiting");
    return now;
}

void Scheduler::leave() {
    ThreadRec* r = tlsSelf;
    if (!r) return;
    // Runs before the count drops, so DPC routines find the thread attached and holding the turn.
    // This happens on nested leaves too; dpcDepth keeps a leave inside a DPC from draining the
    // queue recursively.
    if (r->irql < DISPATCH_LEVEL && r->dpcDepth == 0) drainDpcs();
    if (--r->attachCount > 0) return;
    if (!r->temporary) {
        r->attachCount = 1;  // simulated threads stay attached for life
        return;
    }
    // Mutexes are given up while this thread still has the turn, so their next owners are in
    // ready_ before handOff chooses.
    endThread(r);
    {
        Lock lock(m_);
        r->state = ThreadState::Terminated;
        // describeStall and shutdown walk all_, so the record must be out of it before it is
        // deleted.
        all_.erase(r);
        handOff();
    }
    tlsSelf = nullptr;
    if (r->kthread) releaseThreadObject(r->kthread);
    delete r;
}

// A thread that ends owning kernel mutexes: reported, and each is abandoned to its next waiter.
void Scheduler::endThread(ThreadRec* r) {
    std::vector<KMUTEX*> held;
    {
        Lock lock(m_);
        // The list is swapped out so that the reports can go through it after m_ is released.
        held.swap(r->mutexes);
        for (KMUTEX* m : held) {
            // signaledFor judges a mutex by Owner, so clearing it is what lets satisfyWaiters pass
            // the mutex on. The flag in Reserved[1] stays set until takeAbandoned reads it for the
            // next owner.
            m->Owner = nullptr;
            m->RecursionCount = 0;
            m->Header.SignalState = 1;
            m->Header.Reserved[1] = 1;  // abandoned
            satisfyWaiters(&m->Header);
        }
    }
    for (KMUTEX* m : held) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(m));
        machine_.report(DiagnosticKind::Deadlock,
                        "thread " + std::to_string(r->id) + " ended holding kernel mutex " + address);
    }
}

// Works on a thread that is new or already inside a temporary attach: clearing temporary makes
// leave reset the count to 1 instead of freeing the record. On a thread that is already permanent
// the extra count is dropped again.
void Scheduler::attachPermanently() {
    ThreadRec* r = enter();
    if (r->temporary) {
        r->temporary = false;  // the extra attach count from enter() keeps it attached
    } else {
        leave();
    }
}

// Makes the record temporary with a single count, so this leave goes all the way through mutex
// clean-up, hand-off and deletion, whatever the count was before.
void Scheduler::detachPermanently() {
    ThreadRec* r = tlsSelf;
    if (!r || r->system) return;
    r->temporary = true;
    r->attachCount = 1;
    leave();
}

// Expects m_ held. ready_ is sorted by falling priority, first come first served among equals:
// with 10, 8, 8 queued, a 9 goes in after the 10 and another 8 goes to the end.
void Scheduler::makeReady(ThreadRec* t) {
    t->state = ThreadState::Ready;
    auto pos = std::find_if(ready_.begin(), ready_.end(),
                            [t](ThreadRec* o) { return o->priority < t->priority; });
    ready_.insert(pos, t);
    // A running thread is not preempted, even by a higher priority; the newcomer waits for the
    // next hand-off. Only an idle holder has to be told.
    if (current_ != &idle_) return;
    // After teardown no idle loop hands the turn on: a thread that enters from outside, or one
    // started then, gets it at once.
    if (stop_)
        handOff();
    else
        idle_.cv.notify_all();
}

// Does not queue the caller again: a thread that wants the turn back must already be in ready_ or
// in a wait list, or nothing will select it.
void Scheduler::handOff() {
    ++activity_;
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
    // The wait releases m_ while asleep. Testing current_ covers both a spurious wake-up and a
    // turn given before this thread got here.
    r->cv.wait(lock, [&] { return current_ == r; });
    r->state = ThreadState::Running;
}

// Takes the thread out of the lists of all objects it waits on, not just the one that woke it, so
// that no other object can satisfy a wait that has ended.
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
        // TimerKey orders by due time and sequence, so both must still hold the values used at
        // insertion for the entry to be found.
        timers_.erase(TimerKey{t->timeoutDue, t->timeoutSeq, t, true});
        t->timeoutDue = -1;
    }
}

void Scheduler::wake(ThreadRec* t, NTSTATUS status) {
    unlinkWait(t);
    t->waitStatus = status;
    makeReady(t);
}

// A mutex counts as signaled for its own owner, which is what lets that thread take it
// recursively; other types go by SignalState.
bool Scheduler::signaledFor(DISPATCHER_HEADER* h, ThreadRec* r) const {
    if (h->Type == kObjMutex) {
        auto* m = reinterpret_cast<KMUTEX*>(h);
        return m->Owner == nullptr || m->Owner == r;
    }
    return h->SignalState > 0;
}

// Consumes the signal where the type calls for it. Notification events, threads and timers without
// Synchronization stay signaled and so release every waiter.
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
        // Only the step from 0 to 1 lists the mutex; recursive acquires just count. releaseMutex
        // takes it off the list when the count is back at 0.
        if (m->RecursionCount++ == 0) r->mutexes.push_back(m);
        h->SignalState = 0;
        break;
    }
    default:
        break;
    }
}

namespace {
// An abandoned mutex tells its next owner once.
bool takeAbandoned(DISPATCHER_HEADER* h) {
    if (h->Type != kObjMutex || !h->Reserved[1]) return false;
    h->Reserved[1] = 0;
    return true;
}
}  // namespace

// Wakes the waiters an object's new state satisfies, first come first served.
void Scheduler::satisfyWaiters(DISPATCHER_HEADER* h) {
    // The head is read afresh each round because wake unlinks the block just served. The loop ends
    // when acquire has used the signal up: a synchronization event wakes one waiter, a
    // notification event empties the list.
    while (WaitBlock* wb = h->WaitListHead) {
        ThreadRec* t = wb->thread;
        if (!signaledFor(h, t)) break;
        const uint32_t index = wb->index;
        const NTSTATUS base = takeAbandoned(h) ? STATUS_ABANDONED_WAIT_0 : STATUS_WAIT_0;
        acquire(h, t);
        wake(t, base + static_cast<NTSTATUS>(index));  // unlinks every block of t
    }
}

// Ends when any one of the objects is signaled; if several are, the lowest index wins and only
// that one is acquired. Index 2 returns STATUS_WAIT_0 + 2, or STATUS_ABANDONED_WAIT_0 + 2 for an
// abandoned mutex. count must not exceed MAXIMUM_WAIT_OBJECTS, the size of waitBlocks.
NTSTATUS Scheduler::wait(DISPATCHER_HEADER** objects, uint32_t count, int64_t deadline, bool poll,
                         const uint64_t* seenChanges) {
    ThreadRec* r = enter();
    struct Leave {
        Scheduler* s;
        ~Leave() { s->leave(); }
    } leaveGuard{this};
    if (r->aborting) throw detail::ThreadAbort{};
    // A wait that could block at this level is reported and then carried out as a poll, so the
    // caller gets STATUS_TIMEOUT instead of sleeping.
    if (r->irql >= DISPATCH_LEVEL && !poll) {
        machine_.report(DiagnosticKind::BlockingWaitAtDispatch,
                        r->spinLocksHeld ? "blocking wait while holding a spin lock"
                        : r->dpcDepth   ? "blocking wait inside a DPC"
                                        : "blocking wait at DISPATCH_LEVEL");
        poll = true;
    }
    // Declared after leaveGuard, so it is destroyed first: leave locks m_ itself and would
    // deadlock if this lock were still held.
    Lock lock(m_);
    r->counterReads = 0;
    r->spinAdvanced = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (signaledFor(objects[i], r)) {
            const NTSTATUS base = takeAbandoned(objects[i]) ? STATUS_ABANDONED_WAIT_0 : STATUS_WAIT_0;
            acquire(objects[i], r);
            return base + static_cast<NTSTATUS>(i);
        }
    }
    // Tested after the objects, so a signaled object takes precedence over a user-side change.
    if (seenChanges && *seenChanges != userChanges_) return kUserObjectsChanged;
    if (poll || (deadline >= 0 && deadline <= rawNow())) return STATUS_TIMEOUT;
    if (stop_) {
        // After teardown no clock moves and only threads from outside run: a wait not satisfied
        // at once ends, after those waiting for the turn have had it.
        if (!ready_.empty()) {
            makeReady(r);
            handOff();
            waitToken(lock, r);
        }
        return STATUS_TIMEOUT;
    }
    r->waitCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        WaitBlock* wb = &r->waitBlocks[i];
        DISPATCHER_HEADER* h = objects[i];
        *wb = WaitBlock{r, h, nullptr, h->WaitListTail, i};
        // Appending at the tail gives first come first served, as satisfyWaiters serves from the
        // head.
        if (h->WaitListTail) h->WaitListTail->next = wb; else h->WaitListHead = wb;
        h->WaitListTail = wb;
    }
    if (deadline >= 0) {
        r->timeoutDue = deadline;
        // The sequence number keeps entries with equal due times distinct in the set and fires
        // them in the order they were armed.
        r->timeoutSeq = ++timerSeq_;
        timers_.insert(TimerKey{deadline, r->timeoutSeq, r, true});
    }
    // State, wait lists and timer entry are complete before the turn goes, and m_ is held until
    // waitToken sleeps, so a signal cannot fall in between.
    r->state = ThreadState::Waiting;
    handOff();
    waitToken(lock, r);
    // shutdown sets aborting and ends the wait early. The exception unwinds the thread's frames up
    // to runThread.
    if (r->aborting) {
        lock.unlock();
        throw detail::ThreadAbort{};
    }
    return r->waitStatus;
}

LONG Scheduler::setEvent(KEVENT* e) {
    Lock lock(m_);
    LONG prev = e->Header.SignalState;
    // If a waiter takes a synchronization event, acquire has cleared this again by the time
    // satisfyWaiters returns.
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
    // A free mutex has a null Owner, which equals r on an unattached thread, so the recursion
    // count is tested as well.
    if (m->Owner != r || m->RecursionCount <= 0) {
        lock.unlock();
        machine_.report(DiagnosticKind::ObjectMisuse, "mutex released by a thread that does not own it");
        return 0;
    }
    // With a count of 2 the first release only lowers it to 1 and the thread remains the owner.
    if (--m->RecursionCount == 0) {
        std::erase(r->mutexes, m);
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
    // The old entry must go before DueTime and Sequence are overwritten, since it is found by
    // those values.
    if (was) timers_.erase(TimerKey{t->DueTime, t->Sequence, t, false});
    t->Header.SignalState = 0;
    t->DueTime = due;
    t->Period = period;
    t->Dpc = dpc;
    t->Sequence = ++timerSeq_;
    t->Inserted = 1;
    timers_.insert(TimerKey{due, t->Sequence, t, false});
    // The idle thread may be sleeping toward a later due time and has to work out its sleep again.
    if (current_ == &idle_) idle_.cv.notify_all();
    return was;
}

// Disarms the timer only: its signal state stays as it is, and a DPC it has already queued remains
// queued.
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
            // The entry has just been erased; -1 tells unlinkWait that there is none left to
            // remove.
            t->timeoutDue = -1;
            wake(t, STATUS_TIMEOUT);
            continue;
        }
        auto* t = static_cast<KTIMER*>(key.item);
        t->Header.SignalState = 1;
        satisfyWaiters(&t->Header);
        if (t->Period > 0) {
            // Counting from the due time avoids drift. With due 100, period 30 and now 200, real
            // time finds 130 already past and moves on to 230, skipping the missed periods;
            // virtual time keeps 130, so this loop also fires 130, 160 and 190 and leaves 220
            // armed.
            t->DueTime = key.due + t->Period;
            if (t->DueTime <= now && mode_ == ClockMode::RealTime) t->DueTime = now + t->Period;
            t->Sequence = ++timerSeq_;
            timers_.insert(TimerKey{t->DueTime, t->Sequence, t, false});
        } else {
            t->Inserted = 0;
        }
        if (KDPC* d = t->Dpc) enqueueDpcHeld(d, nullptr, nullptr);
    }
}

bool Scheduler::enqueueDpcHeld(KDPC* dpc, PVOID a1, PVOID a2) {
    // A DPC is queued at most once; a second request returns false and leaves the first one's
    // arguments in place.
    if (dpc->Inserted) return false;
    dpc->Inserted = 1;
    dpc->SystemArgument1 = a1;
    dpc->SystemArgument2 = a2;
    dpc->Next = nullptr;
    if (dpcTail_) dpcTail_->Next = dpc; else dpcHead_ = dpc;
    dpcTail_ = dpc;
    return true;
}

bool Scheduler::queueDpc(KDPC* dpc, PVOID a1, PVOID a2) {
    // Attaches the caller so that leave has a record to run DPCs on. At DISPATCH_LEVEL or inside a
    // DPC the entry stays queued for a later drain.
    ThreadRec* r = enter();
    bool queued = false;
    {
        Lock lock(m_);
        queued = enqueueDpcHeld(dpc, a1, a2);
    }
    (void)r;
    leave();  // runs the queue at once when the caller is below DISPATCH_LEVEL
    return queued;
}

// Returns false for a DPC whose routine has already started, because drainDpcs clears Inserted
// before calling it.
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
            // Cleared before the call so that the routine may queue its own DPC again; this loop
            // then picks it up.
            d->Inserted = 0;
        }
        // m_ is free during the routine, so it can call back into the scheduler. The old IRQL is
        // put back afterwards even if the routine changed it.
        KIRQL old = r->irql;
        r->irql = DISPATCH_LEVEL;
        ++r->dpcDepth;
        d->DeferredRoutine(d, d->DeferredContext, d->SystemArgument1, d->SystemArgument2);
        --r->dpcDepth;
        if (r->spinLocksHeld) machine_.report(DiagnosticKind::SpinLockMisuse, "DPC returned holding a spin lock");
        r->irql = old;
    }
}

// Works through leave, which drains the queue if the thread is below DISPATCH_LEVEL and not inside
// a DPC.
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
    // Set before leave, which looks at the new level to decide whether DPCs may run now.
    r->irql = to;
    leave();
}

ThreadRec* Scheduler::createThread(KSTART_ROUTINE routine, PVOID context, KTHREAD* object, bool worker) {
    auto* rec = new ThreadRec();
    rec->system = true;
    rec->worker = worker;
    rec->kthread = object;
    // Threads that have ended are joined here, so that a long-lived machine keeps no stack of
    // theirs (their records are referenced by nothing once terminated).
    std::vector<ThreadRec*> ended;
    {
        Lock lock(m_);
        rec->id = nextThreadId_++;
        rec->aborting = closing_;  // started during teardown: it ends before its routine runs
        std::erase_if(threads_, [&](ThreadRec* t) {
            // During teardown shutdown holds pointers to these records in its own list, so none
            // may be freed here.
            if (closing_ || t->state != ThreadState::Terminated) return false;
            ended.push_back(t);
            return true;
        });
        threads_.push_back(rec);
        all_.insert(rec);
        // Queued before its OS thread exists: a turn that reaches it early simply waits for
        // runThread to arrive.
        makeReady(rec);
    }
    for (ThreadRec* t : ended) {
        if (t->os.joinable()) t->os.join();
        delete t;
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
    // ThreadExit and ThreadAbort are the normal early ends of a routine; both stop here and go
    // through the same clean-up as a plain return.
    try {
        if (!rec->aborting) routine(context);
    } catch (const detail::ThreadExit&) {
    } catch (const detail::ThreadAbort&) {
    }
    // The routine may have ended at a raised IRQL, and the clean-up below runs at PASSIVE_LEVEL.
    rec->irql = PASSIVE_LEVEL;
    drainDpcs();
    endThread(rec);
    if (rec->kthread) finishThreadObject(rec->kthread);  // signals waiters, drops the run reference
    Lock lock(m_);
    // Marks the record for createThread or reapThreads, which join the OS thread and delete it; a
    // thread cannot join itself. Waiters were signaled above, so they are queued before the turn
    // is handed on.
    rec->state = ThreadState::Terminated;
    all_.erase(rec);
    handOff();
}

// A queued thread is put in again to keep ready_ sorted, behind others of its new priority. For a
// running or waiting thread the value takes effect the next time it becomes ready.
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
        // Threads that wait to run or to enter go before the timers are looked at again: in
        // real time a periodic timer whose DPC outlasts its period is due again at once, and
        // would keep them out for as long as that lasts.
        if (!ready_.empty()) {
            handOff();
            continue;
        }
        fireDueTimers();
        if (dpcHead_) {
            // While m_ is free here, dpcHead_ may be null although a routine is still running;
            // this flag tells shutdown so.
            idleInDpcs_ = true;
            lock.unlock();
            drainDpcs();
            lock.lock();
            idleInDpcs_ = false;
            continue;
        }
        if (!ready_.empty()) continue;
        if (timers_.empty()) {
            // Nothing can run and no clock will wake anyone: unless a thread outside the
            // machine acts, the waiting threads are stuck. Said once per stall.
            const uint64_t activity = activity_;
            auto more = [&] { return stop_ || !ready_.empty() || dpcHead_ || !timers_.empty(); };
            const auto grace = std::chrono::milliseconds(machine_.options().stallReportMs);
            // wait_for returns false only if the grace time passed with nothing to do. An
            // unchanged activity_ shows that no turn changed hands meanwhile, and stallReported_
            // keeps the same stall from being reported twice.
            if (!idle_.cv.wait_for(lock, grace, more) && activity == activity_ && activity != stallReported_) {
                std::string stall = describeStall();
                if (!stall.empty()) {
                    stallReported_ = activity;
                    lock.unlock();
                    machine_.report(DiagnosticKind::Deadlock, stall);
                    lock.lock();
                }
            }
            continue;
        }
        const int64_t due = timers_.begin()->due;
        if (mode_ == ClockMode::Virtual) {
            // Virtual time jumps straight to the next timer but never goes back: if a stall has
            // moved it to 500 and the timer was due at 300, it stays at 500.
            if (due > virtualNow_) virtualNow_ = due;
            continue;
        }
        const int64_t wait100ns = due - rawNow();
        if (wait100ns > 0) {
            // Sleeps until the due time unless work arrives, no timer is left or an earlier one is
            // armed; the loop then starts over with fresh state.
            idle_.cv.wait_for(lock, std::chrono::nanoseconds(wait100ns * 100), [&] {
                return stop_ || !ready_.empty() || dpcHead_ || timers_.empty() || timers_.begin()->due < due;
            });
        }
    }
}

// The threads waiting with no time-out and what they wait on; empty when only idle workers wait.
std::string Scheduler::describeStall() {
    std::string text;
    auto hex = [](const void* p) {
        char b[32];
        std::snprintf(b, sizeof b, "%p", p);
        return std::string(b);
    };
    for (ThreadRec* t : all_) {
        // Workers are left out because waiting for work is their normal state. The caller must
        // hold m_, as the wait blocks and owners are read here.
        if (t->state != ThreadState::Waiting || t->worker) continue;
        text += text.empty() ? "every thread waits and no timer is due:" : ";";
        text += " thread " + std::to_string(t->id) + (t->foreign ? " (user)" : t->system ? " (system)" : "") + " waits on";
        if (t->waitCount == 0) text += " nothing";
        for (uint32_t i = 0; i < t->waitCount; ++i) {
            DISPATCHER_HEADER* h = t->waitBlocks[i].object;
            if (h == &userChange_) {
                text += " user-mode objects";
                continue;
            }
            static const char* const kinds[] = {"object", "event", "event", "mutex", "timer", "thread"};
            text += std::string(" ") + kinds[h->Type <= kObjThread ? h->Type : 0] + " " + hex(h);
            if (h->Type == kObjMutex) {
                if (auto* owner = reinterpret_cast<KMUTEX*>(h)->Owner)
                    text += " (owned by thread " + std::to_string(owner->id) + ")";
            }
        }
    }
    return text;
}

void Scheduler::forgetRange(const void* begin, size_t size) {
    auto inRange = [&](const void* p) {
        auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(begin);
        // The range is half-open: for a block at 1000 of size 64, 1063 is inside and 1064 is not.
        return a >= b && a < b + size;
    };
    bool timerFound = false, dpcFound = false;
    {
        Lock lock(m_);
        for (auto it = timers_.begin(); it != timers_.end();) {
            // Thread time-outs share this set, but their items are scheduler records and not
            // timers in the caller's memory.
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
    // Not joinable means that teardown has already run, for example when the destructor follows an
    // explicit call.
    if (!idleThread_.joinable()) {
        reapThreads();  // a system thread that ended the machine, once it has ended too
        return;
    }
    // Ended by a system thread: that one is not waited for. It gives up its turn while the
    // others end, and its next wait after teardown ends it.
    ThreadRec* const caller = tlsSelf && tlsSelf->system && tlsSelf != &idle_ ? tlsSelf : nullptr;
    // Simulated threads still alive are told to end: their current or next wait throws.
    std::vector<ThreadRec*> alive;
    {
        Lock lock(m_);
        closing_ = true;
        for (ThreadRec* t : threads_) {
            if (t == caller || t->state == ThreadState::Terminated) continue;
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
            // Only sleeping threads need waking. Ready ones notice the flag at their next wait, or
            // before their routine if it has not started.
            if (t->state == ThreadState::Waiting) wake(t, STATUS_TIMEOUT);
        }
        // The caller goes on executing here without the turn so that the aborted threads can use
        // it to unwind. It gets the turn back below, once they have ended.
        if (caller) handOff();
        if (current_ == &idle_) idle_.cv.notify_all();
    }
    // Wait (outside the simulation) until every thread has ended, those started meanwhile (by a
    // thread's unwinding or a DPC) as well, and the idle loop runs no DPC that could start one;
    // it stops in the same step.
    for (Lock lock(m_);;) {
        // All four conditions are tested under one hold of m_, together with setting stop_, so no
        // thread can start or become ready between the test and the stop.
        if (!idleInDpcs_ && ready_.empty() && current_ == &idle_ &&
            std::all_of(threads_.begin(), threads_.end(),
                        [&](const ThreadRec* t) { return t == caller || t->state == ThreadState::Terminated; })) {
            stop_ = true;
            idle_.cv.notify_all();
            if (caller) {
                current_ = caller;
                caller->aborting = true;
            }
            // Threads from outside in a timed wait: no idle loop fires their time-outs now.
            for (ThreadRec* t : all_)
                if (t->state == ThreadState::Waiting && t->timeoutDue >= 0) wake(t, STATUS_TIMEOUT);
            break;
        }
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    idleThread_.join();
    // The caller cannot join itself, so its record is kept out of reapThreads and put back for a
    // later shutdown call to collect. With a null caller this removes nothing.
    std::erase(threads_, caller);
    reapThreads();
    if (caller) threads_.push_back(caller);
}

void Scheduler::reapThreads() {
    for (ThreadRec* t : threads_) {
        // The OS thread uses its record until it exits, so the join must come before the delete.
        if (t->os.joinable()) t->os.join();
        delete t;
    }
    threads_.clear();
}

}  // namespace xh::km
