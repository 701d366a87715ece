/*
 * Puts a null check in front of an owned thread implementation, so a facade whose allocation
 * failed answers with failure values.
 */
#include "nxsync/nx_thread.h"

#include "nxsync/nx_factory.h"

namespace nxsync {

CNXThread::CNXThread() : imp_(CNXFactory().createThreadImp()) {}
CNXThread::CNXThread(CThreadImp* implementation) : imp_(implementation) {}

// A running routine goes on after this, so whatever its parameter points to must outlive the
// routine, not just this object.
CNXThread::~CNXThread() {
    delete imp_;
    imp_ = nullptr;
}

bool CNXThread::create(NXThreadRoutine routine, void* parameter) {
    return imp_ ? imp_->create(routine, parameter) : false;
}
void CNXThread::close() {
    if (imp_) imp_->close();
}
// A wait on no object fails rather than reporting it signalled.
uint32_t CNXThread::wait(uint32_t ms) { return imp_ ? imp_->wait(ms) : kWaitFailed; }
int32_t CNXThread::setPriority(int priority) { return imp_ ? imp_->setPriority(priority) : 0; }
int CNXThread::priority() { return imp_ ? imp_->priority() : 0; }
int32_t CNXThread::terminate() { return imp_ ? imp_->terminate() : 0; }
// When this returns 0 for want of an implementation, code is left as the caller had it.
int32_t CNXThread::exitCode(uint32_t& code) { return imp_ ? imp_->exitCode(code) : 0; }
uint32_t CNXThread::id() { return imp_ ? imp_->id() : 0; }
bool CNXThread::join(uint32_t ms) { return imp_ ? imp_->join(ms) : false; }

}  // namespace nxsync
