#include "nx_switcher_high.h"

namespace Kestrafin::Xhln4 {

CNXSwitcherHigh::CNXSwitcherHigh(const char* eventName, const char* mutexName) {
    haveEvent_ = event_.create(eventName, false);
    haveMutex_ = mutex_.create(mutexName);
}

CNXSwitcherHigh::~CNXSwitcherHigh() {
    if (owned_) mutex_.release();
    owned_ = false;
    mutex_.close();
    event_.close();
}

bool CNXSwitcherHigh::take(uint32_t waitMs) {
    owned_ = false;
    if (!haveEvent_ || !haveMutex_) return false;
    event_.set();
    const uint32_t result = mutex_.wait(waitMs);
    if (result == nxsync::kWaitSignaled) owned_ = true;
    else if (result == nxsync::kWaitAbandoned) mutex_.release();
    // Taken or not, the request is withdrawn: a mixer that answers late must not let the
    // device go for a taker that has given up.
    event_.reset();
    return owned_;
}

}  // namespace Kestrafin::Xhln4
