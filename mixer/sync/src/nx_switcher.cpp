#include "nxsync/nx_switcher.h"

#include <algorithm>

#include "xhplat/thread.h"

namespace nxsync {

namespace {

// How often a stopping switcher acknowledges again while it waits for its loop to end.
constexpr uint32_t kStopAcknowledgeMs = 20;

}  // namespace

NXSwitchTimes NXSwitchTimes::scaled(uint32_t percent) {
    const auto scale = [percent](uint32_t ms) {
        return std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t(ms) * percent / 100));
    };
    NXSwitchTimes t;
    t.sliceMs = scale(t.sliceMs);
    t.pauseMs = scale(t.pauseMs);
    t.ackLimitMs = scale(t.ackLimitMs);
    t.takerWaitMs = scale(t.takerWaitMs);
    return t;
}

CNXSwitcherLow::CNXSwitcherLow(const char* eventName, const char* mutexName, const NXSwitchTimes& times)
    : times_(times),
      thread_(std::make_unique<CNXThread>()),
      event_(std::make_unique<CNXEvent>()),
      mutex_(std::make_unique<CNXMutex>()),
      stopEvent_(std::make_unique<CNXEvent>()) {
    // A failed create leaves the object without a handle: its waits then fail at once and the
    // loop keeps trying, a slice at a time.
    event_->create(eventName, false);
    mutex_->create(mutexName);
    stopEvent_->create(nullptr, true);
}

CNXSwitcherLow::~CNXSwitcherLow() {
    stop();
    thread_.reset();
    mutex_.reset();
    event_.reset();
    handler_.reset();
}

bool CNXSwitcherLow::start(CNXSwitcherHandler* handler) {
    if (started_ || !handler) return false;
    handler_.reset(handler);
    stop_ = false;
    finished_ = false;
    stopEvent_->reset();
    if (!thread_->create(&CNXSwitcherLow::threadProc, this)) return false;
    started_ = true;
    return true;
}

void CNXSwitcherLow::stop() {
    if (!started_) return;
    stop_ = true;
    stopEvent_->set();
    // The acknowledge ends a wait inside onRequested. One given before the loop got there is
    // dropped as stale by the handler, so it is given again until the loop has ended.
    for (;;) {
        handler_->acknowledge();
        const uint32_t r = thread_->wait(kStopAcknowledgeMs);
        if (r != kWaitTimedOut) break;
    }
    thread_->close();
    started_ = false;
}

uint32_t XH_COMCALL CNXSwitcherLow::threadProc(void* parameter) {
    return static_cast<CNXSwitcherLow*>(parameter)->run();
}

void CNXSwitcherLow::pause(uint32_t ms) {
    if (stopEvent_->wait(ms) == kWaitFailed) xhplat::SleepMs(ms);
}

template <class Object, class Done>
uint32_t CNXSwitcherLow::waitInSlices(Object& object, Done done) {
    uint32_t result = object.wait(times_.sliceMs);
    while (!done(result) && !stop_) {
        if (result == kWaitFailed) pause(times_.sliceMs);
        result = object.wait(times_.sliceMs);
    }
    return result;
}

uint32_t CNXSwitcherLow::run() {
    // An abandoned mutex (its owner ended holding it) is ours as well.
    const auto owned = [](uint32_t r) { return r == kWaitSignaled || r == kWaitAbandoned; };
    const auto asked = [](uint32_t r) { return r == kWaitSignaled; };
    for (;;) {
        handler_->beforeLock();
        const bool own = owned(waitInSlices(*mutex_, owned));
        if (stop_) {
            if (own) mutex_->release();
            break;
        }
        handler_->onAcquired();
        waitInSlices(*event_, asked);
        handler_->onRequested();
        mutex_->release();
        if (stop_) break;
        handler_->onReleased();
        pause(times_.pauseMs);
    }
    finished_ = true;
    return 0;
}

}  // namespace nxsync
