// Supplies the platform implementation of each synchronisation facade.
#pragma once

#include "nxsync/nx_imp.h"

namespace nxsync {

class CNXFactory {
public:
    virtual ~CNXFactory() = default;
    // A new implementation owned by the caller, or null when it cannot be allocated.
    CEventImp* createEventImp();
    CMutexImp* createMutexImp();
    CThreadImp* createThreadImp();
};

}  // namespace nxsync
