#include "nx_switcher_high.h"

namespace Kestrafin::Xhln4 {

CNXSwitcherHigh::CNXSwitcherHigh(const char* eventName, const char* mutexName) {
    haveEvent_ = event_.create(eventName, false);
    haveMutex_ = mutex_.create(mutexName);
}

CNXSwitcherHigh::~CNXSwitcherHigh() {
    withdraw();
    if (owned_) mutex_.release();
    owned_ = false;
    mutex_.close();
    event_.close();
}

bool CNXSwitcherHigh::request() {
    owned_ = false;
    if (!haveMutex_) return false;
    if (haveEvent_) {
        event_.set();
        requested_ = true;
    }
    return poll(0);
}

bool CNXSwitcherHigh::poll(uint32_t waitMs) {
    if (owned_) return true;
    if (!haveMutex_) return false;
    const uint32_t result = mutex_.wait(waitMs);
    owned_ = result == nxsync::kWaitSignaled || result == nxsync::kWaitAbandoned;
    // Owned: the request is answered, and a mixer that looks late must not let go again.
    if (owned_) withdraw();
    return owned_;
}

void CNXSwitcherHigh::withdraw() {
    if (requested_) event_.reset();
    requested_ = false;
}

bool CNXSwitcherHigh::take(uint32_t waitMs) {
    if (request()) return true;
    if (canWait() && waitMs > 0) poll(waitMs);
    // Taken or not, the request is withdrawn: a mixer that answers late must not let the
    // device go for a taker that has given up.
    withdraw();
    return owned_;
}

}  // namespace Kestrafin::Xhln4
