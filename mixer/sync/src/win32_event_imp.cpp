/*
 * Maps the event operations onto one xhplat handle, turning 8-bit names into UTF-16 on the way.
 * Null stands for no handle, and wait checks for it before asking the platform.
 */
#include "name.h"
#include "win32_imps.h"

namespace nxsync {

CWin32EventImp::~CWin32EventImp() { close(); }

// The old handle goes first, so a failed create leaves no event rather than the previous one.
bool CWin32EventImp::create(const char* name, bool manualReset) {
    close();
    handle_ = xhplat::EventCreate(manualReset, false, ObjectName(name));
    return handle_ != nullptr;
}

bool CWin32EventImp::open(const char* name) {
    close();
    // Opening by no name finds nothing, as OpenEvent does.
    const std::u16string n = ObjectName(name);
    handle_ = n.empty() ? nullptr : xhplat::EventOpen(n);
    return handle_ != nullptr;
}

// Clearing the handle makes a second close harmless, which the destructor relies on after an
// explicit close.
void CWin32EventImp::close() {
    if (handle_) xhplat::HandleClose(handle_);
    handle_ = nullptr;
}

int32_t CWin32EventImp::set() { return xhplat::EventSet(handle_) ? 1 : 0; }

int32_t CWin32EventImp::reset() { return xhplat::EventReset(handle_) ? 1 : 0; }

uint32_t CWin32EventImp::wait(uint32_t ms) {
    return handle_ ? xhplat::WaitOne(handle_, ms) : kWaitFailed;
}

int32_t CWin32EventImp::signal() { return set(); }

bool CWin32EventImp::waitSignaled(uint32_t ms) { return wait(ms) == kWaitSignaled; }

}  // namespace nxsync
