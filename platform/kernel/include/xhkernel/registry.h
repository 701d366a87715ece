// The kernel side's registry: an in-memory tree under "\REGISTRY" (device and driver keys,
// "Settings" subkeys, device-interface keys, the MMDevices store), reached through key handles.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "xhkernel/ob.h"

namespace xh::km {

inline constexpr ULONG REG_NONE = 0;
inline constexpr ULONG REG_SZ = 1;
inline constexpr ULONG REG_EXPAND_SZ = 2;
inline constexpr ULONG REG_BINARY = 3;
inline constexpr ULONG REG_DWORD = 4;
inline constexpr ULONG REG_MULTI_SZ = 7;
inline constexpr ULONG REG_QWORD = 11;
inline constexpr ULONG REG_OPTION_NON_VOLATILE = 0;
inline constexpr ULONG REG_OPTION_VOLATILE = 1;
inline constexpr ULONG REG_CREATED_NEW_KEY = 1;
inline constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

enum KEY_VALUE_INFORMATION_CLASS { KeyValueBasicInformation = 0, KeyValueFullInformation = 1,
                                   KeyValuePartialInformation = 2 };
struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};
enum KEY_INFORMATION_CLASS { KeyBasicInformation = 0, KeyNodeInformation = 1, KeyFullInformation = 2,
                             KeyNameInformation = 3 };
struct KEY_BASIC_INFORMATION {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    ULONG NameLength;
    WCHAR Name[1];
};
struct KEY_NAME_INFORMATION {
    ULONG NameLength;
    WCHAR Name[1];
};

NTSTATUS ZwOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
NTSTATUS ZwCreateKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                     UNICODE_STRING* keyClass, ULONG options, ULONG* disposition);
// STATUS_BUFFER_TOO_SMALL when not even the fixed part fits, STATUS_BUFFER_OVERFLOW when the
// data is cut; resultLength is the size needed.
NTSTATUS ZwQueryValueKey(HANDLE key, UNICODE_STRING* name, KEY_VALUE_INFORMATION_CLASS cls, PVOID info,
                         ULONG length, ULONG* resultLength);
NTSTATUS ZwSetValueKey(HANDLE key, UNICODE_STRING* name, ULONG titleIndex, ULONG type, const void* data,
                       ULONG size);
NTSTATUS ZwDeleteValueKey(HANDLE key, UNICODE_STRING* name);
NTSTATUS ZwEnumerateKey(HANDLE key, ULONG index, KEY_INFORMATION_CLASS cls, PVOID info, ULONG length,
                        ULONG* resultLength);
NTSTATUS ZwQueryKey(HANDLE key, KEY_INFORMATION_CLASS cls, PVOID info, ULONG length, ULONG* resultLength);
NTSTATUS ZwDeleteKey(HANDLE key);

struct RegistryValue {
    ULONG type;
    std::vector<uint8_t> data;
};

class Registry {
public:
    explicit Registry(Machine& machine);
    ~Registry();

    // Direct access for buses, tests and tools; paths are full names ("\REGISTRY\MACHINE\...").
    void setValue(std::u16string_view path, std::u16string_view name, ULONG type, std::vector<uint8_t> data);
    void setDword(std::u16string_view path, std::u16string_view name, uint32_t v);
    void setString(std::u16string_view path, std::u16string_view name, std::u16string_view text);
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const;
    std::optional<uint32_t> dword(std::u16string_view path, std::u16string_view name) const;
    bool keyExists(std::u16string_view path) const;
    std::vector<std::u16string> subkeys(std::u16string_view path) const;
    void createKey(std::u16string_view path);

    // The audio endpoint store: adds an endpoint under
    // "\REGISTRY\MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio\<Capture|Render>\{id}"
    // whose "Properties" subkey holds the device-instance text property and the given values.
    static constexpr char16_t kMmDevicesRoot[] =
        u"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\";
    static constexpr char16_t kEndpointInstanceProperty[] = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
    std::u16string addAudioEndpoint(bool capture, std::u16string_view endpointId, std::u16string_view instanceText,
                                    const std::vector<std::pair<std::u16string, RegistryValue>>& properties);

    // Handle-level operations behind the Zw functions.
    struct Key;
    NTSTATUS open(HANDLE* out, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, bool create, ULONG* disposition);
    NTSTATUS fullPathOf(HANDLE key, std::u16string& out);
    Key* keyOf(HANDLE key, ACCESS_MASK needed, NTSTATUS& status);
    std::recursive_mutex& lock() { return m_; }
    Key* find(std::u16string_view path, bool create);
    void remove(Key* key);
    static std::u16string pathOf(const Key* key);

private:
    Machine& machine_;
    mutable std::recursive_mutex m_;
    std::unique_ptr<Key> root_;
    std::vector<std::unique_ptr<Key>> removed_;
};

struct Registry::Key {
    std::u16string name;
    Key* parent = nullptr;
    std::map<std::u16string, std::unique_ptr<Key>> children;                     // by upper-case name
    std::map<std::u16string, std::pair<std::u16string, RegistryValue>> values;  // by upper-case name
    std::vector<std::u16string> order;                                          // children in creation order
};

}  // namespace xh::km
