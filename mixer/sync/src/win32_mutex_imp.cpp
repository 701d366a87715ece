/*
 * Keeps one xhplat mutex handle and translates names and results for it. Waiting takes ownership
 * and release gives it back; closing only drops the handle.
 */
#include "name.h"
#include "win32_imps.h"

namespace nxsync {

CWin32MutexImp::~CWin32MutexImp() { close(); }

bool CWin32MutexImp::create(const char* name) {
    close();
    handle_ = xhplat::MutexCreate(false, ObjectName(name));
    return handle_ != nullptr;
}

// A null or empty name becomes an empty text and fails here without a platform call, after any
// earlier handle was closed.
bool CWin32MutexImp::open(const char* name) {
    close();
    const std::u16string n = ObjectName(name);
    handle_ = n.empty() ? nullptr : xhplat::MutexOpen(n);
    return handle_ != nullptr;
}

void CWin32MutexImp::close() {
    if (handle_) xhplat::HandleClose(handle_);
    handle_ = nullptr;
}

uint32_t CWin32MutexImp::wait(uint32_t ms) {
    return handle_ ? xhplat::WaitOne(handle_, ms) : kWaitFailed;
}

int32_t CWin32MutexImp::release() { return xhplat::MutexRelease(handle_) ? 1 : 0; }

bool CWin32MutexImp::tryLock(uint32_t ms) { return wait(ms) == kWaitSignaled; }

}  // namespace nxsync
