// COM basics: GUID, HRESULT, IUnknown, IClassFactory, the task allocator, COM initialisation
// and creation of in-process classes by class id.
//
// On Windows the types, interfaces and HRESULT values are the system's own. Elsewhere they are
// declared here with the same names, values and vtable layout, so COM-style code compiles
// unchanged on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xh/ids.h"
#include "xhplat/comcall.h"

#if defined(_WIN32)

#include <objbase.h>
#include <olectl.h>
#include <unknwn.h>

#else  // our own COM declarations

using HRESULT = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
inline bool IsEqualIID(const IID& a, const IID& b) { return a == b; }
inline bool IsEqualCLSID(const CLSID& a, const CLSID& b) { return a == b; }

#define XH_HR(v) static_cast<HRESULT>(static_cast<uint32_t>(v))
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = XH_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = XH_HR(0x80004002);
inline constexpr HRESULT E_POINTER = XH_HR(0x80004003);
inline constexpr HRESULT E_ABORT = XH_HR(0x80004004);
inline constexpr HRESULT E_FAIL = XH_HR(0x80004005);
inline constexpr HRESULT E_PENDING = XH_HR(0x8000000A);
inline constexpr HRESULT E_UNEXPECTED = XH_HR(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = XH_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = XH_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = XH_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = XH_HR(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = XH_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = XH_HR(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = XH_HR(0x80040154);
inline constexpr HRESULT SELFREG_E_TYPELIB = XH_HR(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = XH_HR(0x80040201);
inline constexpr HRESULT CO_E_NOTINITIALIZED = XH_HR(0x800401F0);
inline constexpr HRESULT CO_E_DLLNOTFOUND = XH_HR(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = XH_HR(0x800401F9);
inline constexpr HRESULT RPC_E_CHANGED_MODE = XH_HR(0x80010106);
#undef XH_HR

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

inline constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
    return static_cast<int32_t>(error) <= 0
               ? static_cast<HRESULT>(error)
               : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000,
                                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Vtable-compatible with Windows' IUnknown and IClassFactory.
struct IUnknown {
    virtual HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG XH_COMCALL AddRef() = 0;
    virtual ULONG XH_COMCALL Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT XH_COMCALL LockServer(BOOL lock) = 0;
};

#endif

static_assert(sizeof(GUID) == 16);
static_assert(sizeof(HRESULT) == 4);

namespace xhplat {

// The process's view of a class id chosen in common/include/xh/ids.h.
constexpr GUID ToGuid(const xh::ids::GuidValue& v) {
    GUID g{};
    g.Data1 = v.data1;
    g.Data2 = v.data2;
    g.Data3 = v.data3;
    for (int i = 0; i < 8; ++i) g.Data4[i] = v.data4[i];
    return g;
}

// Registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string GuidToString(const GUID& guid);
std::u16string GuidToString16(const GUID& guid);
// Parses the registry text form (braces required, hex digits of either case).
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(std::u16string_view text);

// Task allocator: one heap shared by every module of the process. Any thread.
void* TaskMemAlloc(size_t size);
void* TaskMemRealloc(void* block, size_t size);
void TaskMemFree(void* block);

// COM initialisation of the calling thread. S_OK on the first call of a thread, S_FALSE on
// nested calls; every successful call is paired with ComUninitialize. Counted no-op where
// there is no COM.
HRESULT ComInitialize(bool multiThreaded = true);
void ComUninitialize();

// Creates an instance of an in-process class: first from the factories registered with
// RegisterClassObject, then the registered in-process server (Windows: CoCreateInstance;
// elsewhere: registry lookup, module load, DllGetClassObject, IClassFactory::CreateInstance).
HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

// Unloads in-process servers whose DllCanUnloadNow answers S_OK.
void FreeUnusedLibraries();

// Registers a factory for this process only (tests, built-in classes). The factory is
// AddRef'ed until revoked. Returns a non-zero cookie.
uint32_t RegisterClassObject(REFCLSID clsid, IClassFactory* factory);
bool RevokeClassObject(uint32_t cookie);

// Writes HKCR\CLSID\{id} (default value: description) and its InprocServer32 subkey (default
// value: modulePath, "ThreadingModel": threadingModel). Returns S_OK or SELFREG_E_CLASS.
HRESULT RegisterInprocServer(REFCLSID clsid, std::u16string_view modulePath,
                             std::u16string_view threadingModel, std::u16string_view description);
// Deletes HKCR\CLSID\{id} and everything below it; S_OK also when it was not there.
HRESULT UnregisterInprocServer(REFCLSID clsid);

}  // namespace xhplat
