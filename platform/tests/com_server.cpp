// An in-process server for the platform tests: one class whose object answers 42.
#include <atomic>

#include "com_server.h"
#include "xhplat/process.h"

namespace {

// Together these decide whether the module may unload: gObjects follows the lifetime of each
// Thing, gLocks the references to the factory and the LockServer calls.
std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};

using Thing = TestServerThing<gObjects>;

class Factory final : public IClassFactory {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object that no Release deletes, so its references are counted as
    // module locks. The returned 2 and 1 are fixed values, not counts.
    ULONG XH_COMCALL AddRef() override { ++gLocks; return 2; }
    ULONG XH_COMCALL Release() override { --gLocks; return 1; }
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Thing* thing = new Thing;
        const HRESULT hr = thing->QueryInterface(iid, object);
        // Gives up the reference the object was born with. After a successful query the count goes
        // 1, 2, 1 and the caller owns the rest; after a failed one it reaches 0 and the object is
        // deleted.
        thing->Release();
        return hr;
    }
    HRESULT XH_COMCALL LockServer(BOOL lock) override {
        lock ? ++gLocks : --gLocks;
        return S_OK;
    }
};

Factory gFactory;

}  // namespace

extern "C" {

XH_EXPORT HRESULT XH_COMCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kClsidTestServerThing) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(iid, object);
}

XH_EXPORT HRESULT XH_COMCALL DllCanUnloadNow() {
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

XH_EXPORT HRESULT XH_COMCALL DllRegisterServer() {
    // The address of a function in this module selects the server's own path, not that of the
    // program that loaded it.
    const std::u16string path = xhplat::ModuleFilePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return xhplat::RegisterInprocServer(kClsidTestServerThing, path, u"Both", u"xhplat test server");
}

XH_EXPORT HRESULT XH_COMCALL DllUnregisterServer() {
    return xhplat::UnregisterInprocServer(kClsidTestServerThing);
}

}
