/*
 * Passes mutex calls to one owned implementation, which is deleted with the facade. A null
 * implementation turns the calls into failures, so a caller never believes it owns a mutex that
 * does not exist.
 */
#include "nxsync/nx_mutex.h"

#include "nxsync/nx_factory.h"

namespace nxsync {

CNXMutex::CNXMutex() : imp_(CNXFactory().createMutexImp()) {}
CNXMutex::CNXMutex(CMutexImp* implementation) : imp_(implementation) {}

// Nothing here calls release, so an owner has to do that before the object goes.
CNXMutex::~CNXMutex() {
    delete imp_;
    imp_ = nullptr;
}

bool CNXMutex::create(const char* name) { return imp_ ? imp_->create(name) : false; }
bool CNXMutex::open(const char* name) { return imp_ ? imp_->open(name) : false; }
void CNXMutex::close() {
    if (imp_) imp_->close();
}
// A wait on no object fails rather than reporting it signalled.
uint32_t CNXMutex::wait(uint32_t ms) { return imp_ ? imp_->wait(ms) : kWaitFailed; }
int32_t CNXMutex::release() { return imp_ ? imp_->release() : 0; }
bool CNXMutex::tryLock(uint32_t ms) { return imp_ ? imp_->tryLock(ms) : false; }
CMutexImp* CNXMutex::implementation() { return imp_; }

}  // namespace nxsync
