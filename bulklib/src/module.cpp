// The in-process server: class factory and the four exports.
#include "library.h"
#include "xhplat/process.h"

namespace xh::bulk {
namespace {

const CLSID kClsid = xhplat::ToGuid(ids::kClsidUsbBulk);

class CUsbBulkFactory final : public IClassFactory {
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
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* library = new (std::nothrow) CUsbBulk;
        if (!library) return E_OUTOFMEMORY;
        const HRESULT hr = library->QueryInterface(iid, object);
        library->Release();
        return hr;
    }
    HRESULT XH_COMCALL LockServer(BOOL lock) override {
        lock ? ++gServerLocks : --gServerLocks;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace xh::bulk

using namespace xh::bulk;

extern "C" {

XH_EXPORT HRESULT XH_COMCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CUsbBulkFactory;
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

XH_EXPORT HRESULT XH_COMCALL DllCanUnloadNow() {
    return gLiveLibraries == 0 && gServerLocks == 0 ? S_OK : S_FALSE;
}

XH_EXPORT HRESULT XH_COMCALL DllRegisterServer() {
    const std::u16string path = xhplat::ModuleFilePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return xhplat::RegisterInprocServer(kClsid, path, u"Both", u"USB Bulk Transfer Library");
}

XH_EXPORT HRESULT XH_COMCALL DllUnregisterServer() {
    return xhplat::UnregisterInprocServer(kClsid) == S_OK ? S_OK : SELFREG_E_CLASS;
}

}  // extern "C"
