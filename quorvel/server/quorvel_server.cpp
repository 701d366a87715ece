// The in-process server of the device memory service: one creatable class, Quorvel.
#include <atomic>
#include <new>
#include <string>

#include "quorvel/client.h"
#include "quorvel/quorvel_object.h"
#include "xhplat/class_factory.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"

namespace {

using xh::client::kCLSID_Quorvel;

std::atomic<long> gLocks{0};

HRESULT CreateQuorvel(IUnknown* outer, REFIID iid, void** object) {
    return xh::quorvel::Quorvel::Create(outer, iid, object);
}

// Deletes a key's subkeys depth first, then the key itself from its parent.
bool DeleteDepthFirst(xhplat::RegKey& parent, const std::u16string& name) {
    // The subkeys go first because the registry refuses to delete a key that still has any. A name
    // that cannot be opened counts as failure.
    xhplat::RegKey key;
    if (parent.OpenSubKey(name, key, xhplat::RegAccess::ReadWrite) != ERROR_SUCCESS)
        return false;
    for (;;) {
        std::u16string child;
        // Index 0 is asked for on each pass because deleting a child moves the next one down; a
        // rising index would skip children. A child that cannot be deleted ends the loop with
        // false, so the same name is not retried forever.
        const uint32_t e = key.EnumKey(0, child);
        if (e == ERROR_NO_MORE_ITEMS || e == ERROR_BADKEY) break;
        if (e != ERROR_SUCCESS || !DeleteDepthFirst(key, child)) return false;
    }
    // The handle is closed before the delete, since an open handle keeps a deleted key alive until
    // it is closed.
    key.Close();
    return parent.DeleteSubKey(name) == ERROR_SUCCESS;
}

}  // namespace

extern "C" {

XH_EXPORT HRESULT XH_COMCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The result pointer is already null here, so a caller asking for another class gets null with
    // the error.
    if (clsid != kCLSID_Quorvel) return CLASS_E_CLASSNOTAVAILABLE;
    // A fresh factory for every class object request.
    return xhplat::ClassFactory<decltype(&CreateQuorvel)>::Get(&CreateQuorvel, gLocks, iid, object);
}

XH_EXPORT HRESULT XH_COMCALL DllCanUnloadNow() {
    // Unloading needs both counts at zero: a live object or a held server lock would otherwise run
    // code that is gone.
    return xh::quorvel::QuorvelObjectCount() == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

XH_EXPORT HRESULT XH_COMCALL DllRegisterServer() {
    // The address of a function in this module selects the module's own path, not that of the host
    // executable.
    const std::u16string path =
        xhplat::ModuleFilePath(reinterpret_cast<const void*>(&DllRegisterServer));
    // An empty or overlong path is refused before anything is written to the registry.
    if (path.empty() || path.size() > 520) return SELFREG_E_CLASS;
    return xhplat::RegisterInprocServer(kCLSID_Quorvel, path, u"Both", u"Quorvel");
}

XH_EXPORT HRESULT XH_COMCALL DllUnregisterServer() {
    xhplat::RegKey classes;
    if (xhplat::RegKey::Open(xhplat::RegRoot::ClassesRoot, u"CLSID", classes,
                             xhplat::RegAccess::ReadWrite) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // Unregistering twice fails the second time, because the class key can no longer be opened.
    return DeleteDepthFirst(classes, xhplat::GuidToString16(kCLSID_Quorvel)) ? S_OK
                                                                           : SELFREG_E_CLASS;
}

}
