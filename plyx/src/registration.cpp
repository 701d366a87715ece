/*
 * Writes and deletes the registry keys through which COM finds the class and hosts find the driver
 * entry. Both entry points start with Identify, whose path and class id text feed the later steps,
 * and leave at the first failing step through Fail. Keys already written by then stay, and a
 * repeated registration builds on what it finds.
 */
#include "plyx/registration.h"

#include <string>

#include "plyx/iplyx.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"
#include "xhplat/text.h"

namespace xh::plyx {

using xhplat::RegKey;
using xhplat::RegRoot;

namespace {

// The caller's text brings the opening bracket and this adds number and closing bracket: -101
// gives "Register Server failed ! (-101)". The result is -1 whatever the code.
HRESULT Fail(const char* format, int32_t code) {
    const std::string text = std::string(format) + xhplat::FormatInt(code) + ")";
    xhplat::ShowMessageBox(nullptr, xhplat::Utf8ToUtf16(text), kRegistrationName, xhplat::kMbOk);
    return static_cast<HRESULT>(0xFFFFFFFFu);
}

// The module path as the system gives it (a lower-cased one names no file where paths keep
// their case) and the class id text, or a failure code.
int32_t Identify(const void* moduleAddress, std::u16string* path, std::u16string* classText) {
    *path = xhplat::ModuleFilePath(moduleAddress);
    if (path->empty()) return kRegNoModule;
    *classText = xhplat::GuidToString16(kClsidPlyx);
    if (classText->empty()) return kRegNoClassText;
    // The narrow text is tested for being empty and then dropped; the registry gets the UTF-16
    // form.
    if (xhplat::Utf16ToCp1252(*classText).empty()) return kRegNoNarrowClassText;
    return 0;
}

}  // namespace

HRESULT RegisterServer(const void* moduleAddress) {
    constexpr char kFailure[] = "Register Server failed ! (";
    std::u16string path, classText;
    if (const int32_t code = Identify(moduleAddress, &path, &classText)) return Fail(kFailure, code);
    const std::u16string classKey = u"CLSID\\" + classText;

    RegKey existing;
    bool keep = false;
    if (RegKey::Open(RegRoot::ClassesRoot, classKey + u"\\InprocServer32", existing) == ERROR_SUCCESS) {
        const auto current = existing.ReadString(u"");
        // A missing default value gives false here, so the class is written anew.
        keep = current && xhplat::SamePath(*current, path);
    }
    // Windows keeps a deleted key pending while a handle to it is open, which would make the
    // Create below fail.
    existing.Close();
    if (!keep) {
        // The result is ignored because a first registration has nothing to delete.
        xhplat::RegDeleteKeyTree(RegRoot::ClassesRoot, classKey);
        RegKey cls, server;
        if (RegKey::Create(RegRoot::ClassesRoot, classKey, cls) != ERROR_SUCCESS ||
            cls.WriteString(u"", kRegistrationName) != ERROR_SUCCESS ||
            cls.CreateSubKey(u"InprocServer32", server) != ERROR_SUCCESS ||
            server.WriteString(u"", path) != ERROR_SUCCESS ||
            server.WriteString(u"ThreadingModel", u"Apartment") != ERROR_SUCCESS)
            return Fail(kFailure, kRegWriteFailed);
    }

    RegKey list;
    if (RegKey::Create(RegRoot::LocalMachine, kPlyxListKey, list) != ERROR_SUCCESS) return Fail(kFailure, kRegWriteFailed);
    // Done even when the class key was kept, so old values and subkeys of the driver entry go.
    xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kPlyxDriverKey);
    RegKey driver;
    if (RegKey::Create(RegRoot::LocalMachine, kPlyxDriverKey, driver) != ERROR_SUCCESS ||
        driver.WriteString(u"CLSID", classText) != ERROR_SUCCESS ||
        driver.WriteString(u"Description", kRegistrationName) != ERROR_SUCCESS)
        return Fail(kFailure, kRegWriteFailed);
    return S_OK;
}

HRESULT UnregisterServer(const void* moduleAddress) {
    constexpr char kFailure[] = "Unregister Server failed ! (";
    std::u16string path, classText;
    if (const int32_t code = Identify(moduleAddress, &path, &classText)) return Fail(kFailure, code);
    // A failure on the class key skips the driver entry. The list key above that entry is left in
    // place.
    if (xhplat::RegDeleteKeyTree(RegRoot::ClassesRoot, u"CLSID\\" + classText) != ERROR_SUCCESS ||
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kPlyxDriverKey) != ERROR_SUCCESS)
        return Fail(kFailure, kRegWriteFailed);
    return S_OK;
}

}  // namespace xh::plyx
