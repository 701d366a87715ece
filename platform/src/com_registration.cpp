// Class registration of in-process servers under HKCR\CLSID.
#include "com_internal.h"
#include "xhplat/registry.h"

namespace xhplat {

HRESULT RegisterInprocServer(REFCLSID clsid, std::u16string_view modulePath,
                             std::u16string_view threadingModel, std::u16string_view description) {
    RegKey classKey, serverKey;
    const std::u16string path = u"CLSID\\" + GuidToString16(clsid);
    // The chain stops at the first failing step, since each write needs the key opened before it.
    // Whichever step failed, the caller sees only SELFREG_E_CLASS, not the registry's own error.
    if (RegKey::Create(RegRoot::ClassesRoot, path, classKey) != ERROR_SUCCESS ||
        classKey.WriteString(u"", description) != ERROR_SUCCESS ||
        classKey.CreateSubKey(u"InprocServer32", serverKey) != ERROR_SUCCESS ||
        serverKey.WriteString(u"", modulePath) != ERROR_SUCCESS ||
        serverKey.WriteString(u"ThreadingModel", threadingModel) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
    // Builds the same path as RegisterInprocServer and deletes the whole tree, so the
    // InprocServer32 subkey goes with the class key.
    return RegDeleteKeyTree(RegRoot::ClassesRoot, u"CLSID\\" + GuidToString16(clsid)) == ERROR_SUCCESS
               ? S_OK
               : SELFREG_E_CLASS;
}

}  // namespace xhplat
