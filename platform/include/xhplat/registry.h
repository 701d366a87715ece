// Registry: the three roots the system uses, the 32-bit and 64-bit views, typed values,
// volatile keys, enumeration and deletion. Every call returns a Win32 error code.
//
// Elsewhere than Windows the registry is a file-backed tree under $XH_REGISTRY_ROOT (default
// $XDG_DATA_HOME/xhln4/registry or ~/.local/share/xhln4/registry; without a home, xhln4/registry
// in the private folder of xhplat/process.h): one folder per key, its
// values in one file replaced atomically under a file lock, so several processes can use it
// at once. A damaged value file fails that key's value calls with ERROR_BADDB and leaves
// every other key alone. HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xhplat/errors.h"

namespace xhplat {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

// Native is the process's own view (32-bit in x86 builds, 64-bit elsewhere). The 32-bit view
// of HKLM\SOFTWARE is HKLM\SOFTWARE\Wow6432Node on 64-bit systems.
enum class RegView { Native, Bits32, Bits64 };

inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

enum class RegAccess { Read, ReadWrite };

class RegKey {
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Opens an existing key (ERROR_FILE_NOT_FOUND when it is not there).
    static uint32_t Open(RegRoot root, std::u16string_view path, RegKey& out,
                         RegAccess access = RegAccess::Read, RegView view = RegView::Native);
    // Opens or creates a key with its missing parents (read-write). `created` tells which.
    // A volatile key lives until the system restarts; its subkeys must be volatile too
    // (ERROR_CHILD_MUST_BE_VOLATILE).
    static uint32_t Create(RegRoot root, std::u16string_view path, RegKey& out,
                           RegView view = RegView::Native, bool isVolatile = false,
                           bool* created = nullptr);
    uint32_t OpenSubKey(std::u16string_view path, RegKey& out,
                        RegAccess access = RegAccess::Read) const;
    uint32_t CreateSubKey(std::u16string_view path, RegKey& out, bool isVolatile = false,
                          bool* created = nullptr) const;

    bool IsOpen() const { return handle_ != nullptr; }
    void Close();

    // Like RegQueryValueEx: with data null, stores the size; a buffer smaller than the value
    // gives ERROR_MORE_DATA and the needed size. "" names the default value.
    uint32_t QueryValue(std::u16string_view name, uint32_t* type, void* data,
                        uint32_t* size) const;
    uint32_t SetValue(std::u16string_view name, uint32_t type, const void* data, uint32_t size);
    uint32_t DeleteValue(std::u16string_view name);
    // Deletes a subkey and everything below it; "" deletes this key's subkeys and values.
    uint32_t DeleteTree(std::u16string_view subKey);
    // Deletes a subkey that has no subkeys of its own.
    uint32_t DeleteSubKey(std::u16string_view subKey);

    // ERROR_NO_MORE_ITEMS past the end.
    uint32_t EnumKey(uint32_t index, std::u16string& name) const;
    uint32_t EnumValue(uint32_t index, std::u16string& name, uint32_t* type) const;

    // Typed helpers. A value of another type or size counts as absent.
    std::optional<uint32_t> ReadDword(std::u16string_view name) const;
    // REG_SZ or REG_EXPAND_SZ, without its terminating zero. Data of odd size or without a
    // terminating zero counts as absent.
    std::optional<std::u16string> ReadString(std::u16string_view name) const;
    std::optional<std::vector<uint8_t>> ReadBinary(std::u16string_view name,
                                                   uint32_t* type = nullptr) const;
    std::optional<std::vector<std::u16string>> ReadMultiString(std::u16string_view name) const;
    uint32_t WriteDword(std::u16string_view name, uint32_t value);
    uint32_t WriteString(std::u16string_view name, std::u16string_view value,
                         uint32_t type = kRegSz);
    uint32_t WriteBinary(std::u16string_view name, const void* data, uint32_t size);
    uint32_t WriteMultiString(std::u16string_view name, const std::vector<std::u16string>& items);

    void* NativeHandle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

// Deletes a key and everything below it; ERROR_SUCCESS also when it was not there.
uint32_t RegDeleteKeyTree(RegRoot root, std::u16string_view path, RegView view = RegView::Native);

}  // namespace xhplat
