/*
 * Gives RegKey its Windows registry operations. An open key is a heap-allocated KeyImpl behind the
 * opaque handle_, pairing the system handle with the registry view it was opened in. OpenFrom and
 * CreateFrom build it for both root keys and subkeys, and Close releases it. Results are Windows
 * error codes, with ERROR_SUCCESS for success, and operations on a closed key return
 * ERROR_INVALID_HANDLE.
 */
#include <windows.h>

#include "wide_text.h"
#include "xhplat/registry.h"

namespace xhplat {

namespace {

HKEY RootKey(RegRoot root) {
    switch (root) {
        case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    }
    // A value outside the enumeration falls back to the current user's hive.
    return HKEY_CURRENT_USER;
}

// Chooses the 32-bit or 64-bit registry view on 64-bit Windows. Native adds no flag, so the system
// uses the view that matches the process.
REGSAM ViewFlag(RegView view) {
    switch (view) {
        case RegView::Bits32: return KEY_WOW64_32KEY;
        case RegView::Bits64: return KEY_WOW64_64KEY;
        case RegView::Native: break;
    }
    return 0;
}

REGSAM Rights(RegAccess access) { return access == RegAccess::ReadWrite ? KEY_READ | KEY_WRITE : KEY_READ; }

// Open handles remember their view so that subkeys stay in it.
struct KeyImpl {
    HKEY key;
    REGSAM view;
    bool writable;
};

KeyImpl* Impl(void* handle) { return static_cast<KeyImpl*>(handle); }

// Writes out only on success and overwrites it without freeing, so callers must close the old key
// first.
uint32_t OpenFrom(HKEY parent, REGSAM view, std::u16string_view path, RegAccess access, void*& out) {
    HKEY key = nullptr;
    const std::u16string p(path);
    const LONG rc = RegOpenKeyExW(parent, W(p), 0, Rights(access) | view, &key);
    if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
    out = new KeyImpl{key, view, access == RegAccess::ReadWrite};
    return ERROR_SUCCESS;
}

// Opens the key if it already exists, and then isVolatile has no effect on it. A new volatile key
// is kept in memory and is lost when its hive unloads.
uint32_t CreateFrom(HKEY parent, REGSAM view, std::u16string_view path, bool isVolatile,
                    bool* created, void*& out) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const std::u16string p(path);
    const LONG rc = RegCreateKeyExW(parent, W(p), 0, nullptr,
                                    isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE | view, nullptr, &key, &disposition);
    if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
    // Set only on success; after a failure the caller's flag keeps its old value.
    if (created) *created = disposition == REG_CREATED_NEW_KEY;
    out = new KeyImpl{key, view, true};
    return ERROR_SUCCESS;
}

}  // namespace

uint32_t RegKey::Open(RegRoot root, std::u16string_view path, RegKey& out, RegAccess access,
                      RegView view) {
    out.Close();
    return OpenFrom(RootKey(root), ViewFlag(view), path, access, out.handle_);
}

uint32_t RegKey::Create(RegRoot root, std::u16string_view path, RegKey& out, RegView view,
                        bool isVolatile, bool* created) {
    out.Close();
    return CreateFrom(RootKey(root), ViewFlag(view), path, isVolatile, created, out.handle_);
}

uint32_t RegKey::OpenSubKey(std::u16string_view path, RegKey& out, RegAccess access) const {
    // out must be another object than this key: it is closed first, so passing this key itself
    // would end in ERROR_INVALID_HANDLE.
    out.Close();
    if (!handle_) return ERROR_INVALID_HANDLE;
    // The stored view is passed on because Windows does not take it from the parent handle;
    // without it a subkey could open in the other view.
    return OpenFrom(Impl(handle_)->key, Impl(handle_)->view, path, access, out.handle_);
}

uint32_t RegKey::CreateSubKey(std::u16string_view path, RegKey& out, bool isVolatile,
                              bool* created) const {
    out.Close();
    if (!handle_) return ERROR_INVALID_HANDLE;
    return CreateFrom(Impl(handle_)->key, Impl(handle_)->view, path, isVolatile, created,
                      out.handle_);
}

// May be called repeatedly, since the null handle_ marks the key as already closed.
void RegKey::Close() {
    if (handle_) {
        RegCloseKey(Impl(handle_)->key);
        delete Impl(handle_);
        handle_ = nullptr;
    }
}

// size is the buffer's capacity in bytes on entry and the value's size on return. Null data with a
// size asks only for the length.
uint32_t RegKey::QueryValue(std::u16string_view name, uint32_t* type, void* data,
                            uint32_t* size) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    const std::u16string n(name);
    DWORD t = 0, s = size ? *size : 0;
    const LONG rc = RegQueryValueExW(Impl(handle_)->key, W(n), nullptr, &t,
                                     static_cast<BYTE*>(data), size ? &s : nullptr);
    // A buffer that is too small still reports type and size so that the caller can grow it: with
    // 4 bytes for a 10-byte value, the result is ERROR_MORE_DATA and size becomes 10.
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        if (type) *type = t;
        if (size) *size = s;
    }
    return static_cast<uint32_t>(rc);
}

// size counts bytes, and for string types it includes the terminating null: the text "ab" takes 6.
uint32_t RegKey::SetValue(std::u16string_view name, uint32_t type, const void* data,
                          uint32_t size) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    const std::u16string n(name);
    return static_cast<uint32_t>(RegSetValueExW(Impl(handle_)->key, W(n), 0, type,
                                                static_cast<const BYTE*>(data), size));
}

uint32_t RegKey::DeleteValue(std::u16string_view name) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    const std::u16string n(name);
    return static_cast<uint32_t>(RegDeleteValueW(Impl(handle_)->key, W(n)));
}

uint32_t RegKey::DeleteTree(std::u16string_view subKey) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    const std::u16string n(subKey);
    // With an empty name the key loses its values and subkeys but stays itself, and its handle
    // remains open.
    if (n.empty()) return static_cast<uint32_t>(RegDeleteTreeW(Impl(handle_)->key, nullptr));
    // Open the subkey in this handle's view, then delete below it and the key itself.
    HKEY sub = nullptr;
    LONG rc = RegOpenKeyExW(Impl(handle_)->key, W(n), 0, KEY_ALL_ACCESS | Impl(handle_)->view, &sub);
    if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
    rc = RegDeleteTreeW(sub, nullptr);
    // Closed before the key is deleted, because a deleted key lingers until its last handle is
    // closed.
    RegCloseKey(sub);
    if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
    return DeleteSubKey(subKey);
}

// Removes a single key and fails if it still has subkeys; DeleteTree empties the key before coming
// here. The view is passed so that the deletion hits the same side of the registry as this handle.
uint32_t RegKey::DeleteSubKey(std::u16string_view subKey) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    const std::u16string n(subKey);
    return static_cast<uint32_t>(
        RegDeleteKeyExW(Impl(handle_)->key, W(n), Impl(handle_)->view, 0));
}

// Callers count index up from 0 until ERROR_NO_MORE_ITEMS. Deleting a subkey during the walk
// shifts the later ones, so an index that keeps rising would skip some.
uint32_t RegKey::EnumKey(uint32_t index, std::u16string& name) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    // A key name has at most 255 characters, which leaves room for the null. length goes in as the
    // capacity and comes back without the null.
    wchar_t buffer[256];
    DWORD length = 256;
    const LONG rc = RegEnumKeyExW(Impl(handle_)->key, index, buffer, &length, nullptr, nullptr,
                                  nullptr, nullptr);
    if (rc == ERROR_SUCCESS) name.assign(reinterpret_cast<const char16_t*>(buffer), length);
    return static_cast<uint32_t>(rc);
}

uint32_t RegKey::EnumValue(uint32_t index, std::u16string& name, uint32_t* type) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    // Value names can be far longer than key names, up to 16383 characters plus the null, so this
    // takes 32 KB of stack.
    wchar_t buffer[16384];
    DWORD length = 16384, t = 0;
    const LONG rc = RegEnumValueW(Impl(handle_)->key, index, buffer, &length, nullptr, &t,
                                  nullptr, nullptr);
    if (rc == ERROR_SUCCESS) {
        name.assign(reinterpret_cast<const char16_t*>(buffer), length);
        if (type) *type = t;
    }
    return static_cast<uint32_t>(rc);
}

}  // namespace xhplat
