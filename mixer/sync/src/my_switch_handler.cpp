#include "nxsync/my_switch_handler.h"

#include <cstdio>
#include <mutex>

#include "xhplat/thread.h"

namespace nxsync {

namespace {

// The process-wide second object on the acknowledge event, through which the limit is set.
// Shared by the handlers of the process: the first creates it, the last deletes it.
struct ProcessAck {
    std::mutex lock;
    CNXEvent* event = nullptr;
    std::string name;
    int users = 0;
};

ProcessAck& processAck() {
    static ProcessAck ack;
    return ack;
}

}  // namespace

CMySwitchHandler::CMySwitchHandler(SwitchCallback callback, void* userData, const char* ackName,
                                   uint32_t ackLimitMs)
    : callback_(callback), userData_(userData), ackName_(ackName ? ackName : ""), ackLimitMs_(ackLimitMs) {
    ackEvent_.create(ackName, false);
    ackDone_.create(nullptr, true);
    ProcessAck& ack = processAck();
    std::lock_guard<std::mutex> guard(ack.lock);
    if (ack.users++ == 0) {
        ack.event = new CNXEvent;
        ack.event->create(ackName, false);
        ack.name = ackName_;
    }
}

CMySwitchHandler::~CMySwitchHandler() {
    ackThread_.join(kInfinite);  // a request still in progress ends with its limit
    ackThread_.close();
    ProcessAck& ack = processAck();
    std::lock_guard<std::mutex> guard(ack.lock);
    if (--ack.users == 0) {
        delete ack.event;
        ack.event = nullptr;
    }
}

void CMySwitchHandler::acknowledge() { ackEvent_.set(); }

void CMySwitchHandler::onAcquired() {
    if (callback_) callback_(kSwitchAcquired, userData_);
}

void CMySwitchHandler::onReleased() {
    if (callback_) callback_(kSwitchReleased, userData_);
}

void CMySwitchHandler::onRequested() {
    ackEvent_.reset();  // drops an acknowledge left over from the last request
    if (callback_) callback_(kSwitchRequested, userData_);
    ackDone_.reset();
    if (ackThread_.create(&CMySwitchHandler::ackLimitRoutine, this)) {
        ackEvent_.wait(kInfinite);  // the GUI's acknowledge, or the limit thread's
        ackDone_.set();
        ackThread_.join(kInfinite);
        ackThread_.close();
    } else {
        ackEvent_.wait(ackLimitMs_);
    }
}

uint32_t XH_COMCALL CMySwitchHandler::ackLimitRoutine(void* parameter) {
    auto* self = static_cast<CMySwitchHandler*>(parameter);
    // Ended early once the GUI has acknowledged.
    const uint32_t r = self->ackDone_.wait(self->ackLimitMs_);
    if (r == kWaitSignaled) return 0;
    if (r == kWaitFailed) xhplat::SleepMs(self->ackLimitMs_);
    self->setAckAtLimit();
    return 0;
}

void CMySwitchHandler::setAckAtLimit() {
    std::fputs("will set.\n", stderr);
    {
        ProcessAck& ack = processAck();
        std::lock_guard<std::mutex> guard(ack.lock);
        if (ack.event && ack.name == ackName_) ack.event->set();
        else ackEvent_.set();  // a handler on another name (tests) sets its own
    }
    std::fputs("did set.\n", stderr);
}

}  // namespace nxsync
