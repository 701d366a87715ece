// The module's exports: class objects, unload check and registration.
#include <string>

#include "plyx/plyx_driver.h"
#include "plyx/registration.h"

extern "C" {

XH_EXPORT HRESULT XH_COMCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return xh::plyx::GetClassObject(clsid, iid, object);
}

// S_FALSE keeps the module loaded; S_OK lets COM unload it.
XH_EXPORT HRESULT XH_COMCALL DllCanUnloadNow() { return xh::plyx::CanUnloadNow(); }

XH_EXPORT HRESULT XH_COMCALL DllRegisterServer() {
    // The function's own address serves as a pointer into this module.
    return xh::plyx::RegisterServer(reinterpret_cast<const void*>(&DllRegisterServer));
}

XH_EXPORT HRESULT XH_COMCALL DllUnregisterServer() {
    // Registration's address is passed here too, so both calls get the same argument.
    return xh::plyx::UnregisterServer(reinterpret_cast<const void*>(&DllRegisterServer));
}

}  // extern "C"
