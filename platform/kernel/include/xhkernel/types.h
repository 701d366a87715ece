// Basic types of the kernel layer, shaped after the names the driver code is written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <xh/ids.h>
#include <xhplat/comcall.h>

#include "xhkernel/status.h"

namespace xh::km {

using CHAR = int8_t;
using UCHAR = uint8_t;
using USHORT = uint16_t;
using ULONG = uint32_t;
using LONG = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using BOOLEAN = uint8_t;
using WCHAR = char16_t;
using PVOID = void*;
using HANDLE = void*;
using ACCESS_MASK = uint32_t;
using KIRQL = uint8_t;
using KPRIORITY = int32_t;
using KSPIN_LOCK = uintptr_t;

union LARGE_INTEGER {
    struct {
        uint32_t LowPart;
        int32_t HighPart;
    } u;
    int64_t QuadPart;
};
using PHYSICAL_ADDRESS = LARGE_INTEGER;

constexpr LARGE_INTEGER largeInteger(int64_t v) {
    LARGE_INTEGER li{};
    li.QuadPart = v;
    return li;
}
// A relative time-out of the given milliseconds (negative 100-ns units).
constexpr LARGE_INTEGER relativeMs(int64_t ms) { return largeInteger(-ms * 10000); }

using GUID = xh::ids::GuidValue;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using IID = GUID;
using CLSID = GUID;
using REFCLSID = const GUID&;

bool operator==(const GUID& a, const GUID& b);
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
std::u16string guidToText(const GUID& g);

// Processor modes of a request's originator.
enum KPROCESSOR_MODE : uint8_t { KernelMode = 0, UserMode = 1 };

inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
inline constexpr KIRQL HIGH_LEVEL = 15;

// Counted 16-bit string; Length and MaximumLength are in bytes.
struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR* Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;

void RtlInitUnicodeString(UNICODE_STRING* dest, const WCHAR* source);
// Allocates a copy of the text from pool (tag "Strg"); free with RtlFreeUnicodeString.
NTSTATUS RtlCreateUnicodeString(UNICODE_STRING* dest, std::u16string_view text);
void RtlFreeUnicodeString(UNICODE_STRING* s);
bool RtlEqualUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, bool caseInsensitive);
LONG RtlCompareUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, bool caseInsensitive);
inline std::u16string_view view(const UNICODE_STRING& s) {
    return s.Buffer ? std::u16string_view(s.Buffer, s.Length / 2) : std::u16string_view();
}
// Upper-case folding of the ASCII range, as the layer compares names.
std::u16string upcase(std::u16string_view s);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);

// A pool tag whose four bytes read as the given text in memory ("KRWE" -> 'K','R','W','E').
constexpr ULONG poolTag(const char (&t)[5]) {
    return static_cast<ULONG>(static_cast<uint8_t>(t[0])) |
           (static_cast<ULONG>(static_cast<uint8_t>(t[1])) << 8) |
           (static_cast<ULONG>(static_cast<uint8_t>(t[2])) << 16) |
           (static_cast<ULONG>(static_cast<uint8_t>(t[3])) << 24);
}
std::string poolTagText(ULONG tag);

// Access rights.
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;
inline constexpr ACCESS_MASK EVENT_QUERY_STATE = 0x0001;
inline constexpr ACCESS_MASK EVENT_MODIFY_STATE = 0x0002;
inline constexpr ACCESS_MASK EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001FFFFF;
inline constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
inline constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
inline constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr ACCESS_MASK KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr ACCESS_MASK KEY_READ = 0x00020019;
inline constexpr ACCESS_MASK KEY_WRITE = 0x00020006;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS = 0x000F003F;
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000u;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000u;
inline constexpr ACCESS_MASK GENERIC_ALL = 0x10000000u;

// Object attributes for named objects (registry keys).
inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
inline constexpr ULONG OBJ_KERNEL_HANDLE = 0x200;
struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
inline void InitializeObjectAttributes(OBJECT_ATTRIBUTES* p, UNICODE_STRING* name, ULONG attributes,
                                       HANDLE root, PVOID sd) {
    p->Length = sizeof(OBJECT_ATTRIBUTES);
    p->RootDirectory = root;
    p->ObjectName = name;
    p->Attributes = attributes;
    p->SecurityDescriptor = sd;
    p->SecurityQualityOfService = nullptr;
}

// Raised (thrown) by probes of caller memory that fail; the driver catches it where the
// platform would use structured exception handling.
struct KernelException {
    NTSTATUS status;
};

}  // namespace xh::km
