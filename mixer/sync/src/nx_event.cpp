/*
 * Forwards event calls to one owned implementation, made by the factory or handed in by the
 * caller. Construction opens no handle, so with the factory's implementation create or open must
 * succeed before a wait can. Without an implementation the calls report false, 0 or kWaitFailed
 * instead of dereferencing null.
 */
#include "nxsync/nx_event.h"

#include "nxsync/nx_factory.h"

namespace nxsync {

CNXEvent::CNXEvent() : imp_(CNXFactory().createEventImp()) {}
CNXEvent::CNXEvent(CEventImp* implementation) : imp_(implementation) {}

CNXEvent::~CNXEvent() {
    delete imp_;
    imp_ = nullptr;
}

bool CNXEvent::create(const char* name, bool manualReset) {
    return imp_ ? imp_->create(name, manualReset) : false;
}
bool CNXEvent::open(const char* name) { return imp_ ? imp_->open(name) : false; }
void CNXEvent::close() {
    if (imp_) imp_->close();
}
int32_t CNXEvent::set() { return imp_ ? imp_->set() : 0; }
int32_t CNXEvent::reset() { return imp_ ? imp_->reset() : 0; }
// A wait on no object fails rather than reporting it signalled.
uint32_t CNXEvent::wait(uint32_t ms) { return imp_ ? imp_->wait(ms) : kWaitFailed; }
int32_t CNXEvent::signal() { return imp_ ? imp_->signal() : 0; }
bool CNXEvent::waitSignaled(uint32_t ms) { return imp_ ? imp_->waitSignaled(ms) : false; }

}  // namespace nxsync
