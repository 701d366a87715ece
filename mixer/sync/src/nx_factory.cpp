/*
 * Allocates the implementations without throwing: out of memory gives null, which the facades
 * accept and check for, and the caller must delete the result.
 */
#include "nxsync/nx_factory.h"

#include <new>

#include "win32_imps.h"

namespace nxsync {

CEventImp* CNXFactory::createEventImp() { return new (std::nothrow) CWin32EventImp; }
CMutexImp* CNXFactory::createMutexImp() { return new (std::nothrow) CWin32MutexImp; }
CThreadImp* CNXFactory::createThreadImp() { return new (std::nothrow) CWin32ThreadImp; }

}  // namespace nxsync
