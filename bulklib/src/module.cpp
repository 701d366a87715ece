// The in-process server: class factory and the four exports.
#include "library.h"
#include "xhplat/class_factory.h"
#include "xhplat/process.h"

namespace xh::bulk {
namespace {

const CLSID kClsid = xhplat::ToGuid(ids::kClsidUsbBulk);

HRESULT CreateLibrary(IUnknown* outer, REFIID iid, void** object) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* library = new (std::nothrow) CUsbBulk;
    if (!library) return E_OUTOFMEMORY;
    const HRESULT hr = library->QueryInterface(iid, object);
    // Drops the reference the object was born with: on success the caller's from QueryInterface
    // remains, on failure the count reaches 0 and the library goes here.
    library->Release();
    return hr;
}

}  // namespace
}  // namespace xh::bulk

using namespace xh::bulk;

extern "C" {

XH_EXPORT HRESULT XH_COMCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return xhplat::ClassFactory<decltype(&CreateLibrary)>::Get(&CreateLibrary, gServerLocks, iid, object);
}

XH_EXPORT HRESULT XH_COMCALL DllCanUnloadNow() {
    // Either count above zero gives S_FALSE, which keeps COM from unloading code still in use.
    return gLiveLibraries == 0 && gServerLocks == 0 ? S_OK : S_FALSE;
}

XH_EXPORT HRESULT XH_COMCALL DllRegisterServer() {
    // An address inside this module finds the DLL's own path, not that of the process that loaded
    // it.
    const std::u16string path = xhplat::ModuleFilePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return xhplat::RegisterInprocServer(kClsid, path, u"Both", u"USB Bulk Transfer Library");
}

XH_EXPORT HRESULT XH_COMCALL DllUnregisterServer() {
    // Any result but S_OK is reported as SELFREG_E_CLASS.
    return xhplat::UnregisterInprocServer(kClsid) == S_OK ? S_OK : SELFREG_E_CLASS;
}

}  // extern "C"
