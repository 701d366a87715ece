/*
 * Fires registered timers on one of two clocks: the system clock under Windows, or a manual clock
 * that stands still until advance or pump moves it. Both go through fireNext, which picks the
 * earliest due timer, so the firing order follows the same rule on either clock. Each entry in
 * timers holds one reference to its handler, taken in registerTimer and given back by
 * unregisterTimer or the destructor.
 */
#include "qpn3host/runloop.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qpn3host {

namespace {
uint64 systemMilliseconds() {
#if defined(_WIN32)
    return GetTickCount64();
#else
    return 0;
#endif
}
}  // namespace

HostRunLoop::HostRunLoop(bool realTimeClock) : realTime(realTimeClock) {
#if !defined(_WIN32)
    realTime = false;  // no system message loop to wait on
#endif
    start = systemMilliseconds();
}

HostRunLoop::~HostRunLoop() {
    for (Timer& t : timers) t.handler->release();
}

tresult XH_COMCALL HostRunLoop::queryInterface(const TUID iid, void** obj) {
    return answerOne<IHostRunLoop>(this, iid, obj);
}

uint64 HostRunLoop::clock() const {
    return realTime ? systemMilliseconds() - start : now;
}

uint32 XH_COMCALL HostRunLoop::getTicks() {
    // Wraps to 0 after 2^32 ms, about 49.7 days.
    return uint32(clock());
}

tresult XH_COMCALL HostRunLoop::registerTimer(IHostTimerHandler* handler, uint32 intervalMs) {
    if (!handler) return kInvalidArgument;
    // An interval of 0 would leave due where it was after a firing, and the loop in advance would
    // never end.
    const uint32 interval = std::max<uint32>(intervalMs, 1);
    for (Timer& t : timers) {
        if (t.handler == handler) {
            // Registering a handler again restarts its wait but keeps its order and its single
            // reference.
            t.interval = interval;
            t.due = clock() + interval;
            return kResultOk;
        }
    }
    handler->addRef();
    timers.push_back(Timer{handler, interval, clock() + interval, nextOrder++});
    return kResultOk;
}

tresult XH_COMCALL HostRunLoop::unregisterTimer(IHostTimerHandler* handler) {
    auto it = std::find_if(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return kResultFalse;
    IHostTimerHandler* h = it->handler;
    timers.erase(it);
    h->release();
    return kResultOk;
}

bool HostRunLoop::fireNext(uint64 limit) {
    auto next = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->due <= limit && (next == timers.end() || it->due < next->due ||
                                 (it->due == next->due && it->order < next->order)))
            next = it;
    if (next == timers.end()) return false;
    if (!realTime) now = std::max(now, next->due);
    // Moved on before the handler runs, as the handler may change timers and leave next invalid.
    // Counting from the old due time keeps the beat: 20, 40, 60.
    next->due += next->interval;
    // The handler may unregister itself (or others) while it runs.
    IHostTimerHandler* handler = next->handler;
    handler->addRef();
    ++fired;
    handler->onTimer();
    handler->release();
    return true;
}

void HostRunLoop::advance(uint32 milliseconds) {
    if (realTime) {
        pump(milliseconds);
        return;
    }
    const uint64 end = now + milliseconds;
    while (fireNext(end)) {
    }
    now = end;
}

void HostRunLoop::pump(uint32 milliseconds) {
#if defined(_WIN32)
    if (realTime) {
        const uint64 end = clock() + milliseconds;
        for (;;) {
            while (fireNext(clock())) {
            }
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            const uint64 current = clock();
            if (current >= end) return;
            uint64 wait = end - current;
            // Sleeps no longer than until the next due timer; an overdue one makes the wait 0.
            for (const Timer& t : timers) wait = std::min(wait, t.due > current ? t.due - current : 0);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(wait), QS_ALLINPUT);
        }
    }
#endif
    advance(milliseconds);
}

}  // namespace qpn3host
