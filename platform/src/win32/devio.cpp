#include <windows.h>
#include <setupapi.h>

#include <map>
#include <mutex>

#include "../devio_provider.h"
#include "xhplat/devio.h"

namespace xhplat {

namespace {

// The paths of the `interfaceClass` interfaces in `set`, which it destroys.
std::vector<std::u16string> InterfacePaths(HDEVINFO set, const GUID& interfaceClass) {
    std::vector<std::u16string> paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, i, &data); ++i) {
        DWORD needed = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<BYTE> buffer(needed);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr))
            paths.emplace_back(reinterpret_cast<const char16_t*>(detail->DevicePath));
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// --- the configuration manager's handle notifications -------------------------------------
// CM_Register_Notification and CM_Unregister_Notification (cfgmgr32.dll, Windows 8 on), as the
// system documents them, declared here and looked up at run time: where they are missing the
// holders of a handle learn of a removal when the device leaves the interface list.

using CmNotification = void*;
constexpr DWORD kCmSuccess = 0;
constexpr DWORD kCmFilterDeviceHandle = 1;  // CM_NOTIFY_FILTER_TYPE_DEVICEHANDLE
// CM_NOTIFY_ACTION values for a handle filter.
constexpr DWORD kCmQueryRemove = 2;
constexpr DWORD kCmRemovePending = 4;
constexpr DWORD kCmRemoveComplete = 5;

struct CmNotifyFilter {
    DWORD cbSize;
    DWORD Flags;
    DWORD FilterType;
    DWORD Reserved;
    union {
        GUID ClassGuid;
        HANDLE hTarget;
        WCHAR InstanceId[200];  // MAX_DEVICE_ID_LEN
    } u;
};
static_assert(sizeof(CmNotifyFilter) == 416);

using CmNotifyCallback = DWORD(CALLBACK*)(CmNotification, void* context, DWORD action, void* eventData,
                                          DWORD eventDataSize);
using CmRegisterFn = DWORD(WINAPI*)(CmNotifyFilter*, void* context, CmNotifyCallback, CmNotification*);
using CmUnregisterFn = DWORD(WINAPI*)(CmNotification);

struct CmApi {
    CmRegisterFn registerFn = nullptr;
    CmUnregisterFn unregisterFn = nullptr;
};

const CmApi& Cm() {
    static const CmApi api = [] {
        CmApi a;
        if (HMODULE m = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            auto reg = reinterpret_cast<CmRegisterFn>(reinterpret_cast<void*>(GetProcAddress(m, "CM_Register_Notification")));
            auto unreg = reinterpret_cast<CmUnregisterFn>(reinterpret_cast<void*>(GetProcAddress(m, "CM_Unregister_Notification")));
            if (reg && unreg) a = {reg, unreg};  // the module stays loaded for the process
        }
        return a;
    }();
    return api;
}

// One watched handle. The system calls OnNotice one call at a time per registration; the
// watcher is freed only after its registration has ended, so a call never finds it gone.
struct Watch {
    HANDLE handle;
    CmNotification registration = nullptr;
    std::mutex m;  // guards fn, context and closed
    DeviceNoticeFn fn;
    void* context;
    bool closed = false;
    DWORD callingThread = 0;  // the thread inside OnNotice, 0 when none
};

std::mutex gWatchesLock;
std::map<HANDLE, Watch*> gWatches;  // the open, watched handles

DWORD CALLBACK OnNotice(CmNotification, void* context, DWORD action, void*, DWORD) {
    auto* w = static_cast<Watch*>(context);
    DeviceNotice notice;
    if (action == kCmQueryRemove) notice = DeviceNotice::QueryRemove;
    else if (action == kCmRemovePending || action == kCmRemoveComplete) notice = DeviceNotice::RemoveComplete;
    else return ERROR_SUCCESS;
    DeviceNoticeFn fn;
    void* fnContext;
    {
        std::lock_guard g(w->m);
        if (w->closed) return ERROR_SUCCESS;
        fn = w->fn;
        fnContext = w->context;
        w->callingThread = GetCurrentThreadId();
    }
    fn(fnContext, notice);
    std::lock_guard g(w->m);
    w->callingThread = 0;
    return ERROR_SUCCESS;  // never a veto: the holder closes its handle
}

// Ends a registration off the notice thread (ending it from inside its own call would wait for
// that call) and frees the watcher.
DWORD WINAPI EndWatch(void* watch) {
    auto* w = static_cast<Watch*>(watch);
    Cm().unregisterFn(w->registration);
    delete w;
    return 0;
}

// The watcher of a handle being closed, taken out of the list (null when it had none). Its
// registration ends before this returns, unless this is its own notice call: then afterwards.
void EndWatchOf(HANDLE handle) {
    Watch* w = nullptr;
    {
        std::lock_guard g(gWatchesLock);
        auto it = gWatches.find(handle);
        if (it == gWatches.end()) return;
        w = it->second;
        gWatches.erase(it);
    }
    bool fromItsCall;
    {
        std::lock_guard g(w->m);
        w->closed = true;
        fromItsCall = w->callingThread == GetCurrentThreadId();
    }
    // Ended here it waits for a call in progress. From inside its own call it is ended by a
    // worker; without one the registration stays, its calls finding the watcher closed.
    if (!fromItsCall) EndWatch(w);
    else QueueUserWorkItem(EndWatch, w, WT_EXECUTEDEFAULT);
}

bool WatchHandle(HANDLE handle, DeviceNoticeFn fn, void* context) {
    const CmApi& cm = Cm();
    if (!cm.registerFn || !handle || handle == INVALID_HANDLE_VALUE || !fn) return false;
    {
        std::lock_guard g(gWatchesLock);
        if (auto it = gWatches.find(handle); it != gWatches.end()) {
            std::lock_guard wg(it->second->m);
            it->second->fn = fn;
            it->second->context = context;
            return true;
        }
    }
    auto* w = new Watch{handle, nullptr, {}, fn, context};
    CmNotifyFilter filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = kCmFilterDeviceHandle;
    filter.u.hTarget = handle;
    if (cm.registerFn(&filter, w, OnNotice, &w->registration) != kCmSuccess) {
        delete w;
        return false;
    }
    {
        std::lock_guard g(gWatchesLock);
        auto [it, added] = gWatches.emplace(handle, w);
        if (added) return true;
        // Watched from two threads at once: the first registration stays, with this function.
        std::lock_guard wg(it->second->m);
        it->second->fn = fn;
        it->second->context = context;
        w->closed = true;
    }
    EndWatch(w);
    return true;
}

}  // namespace

// An in-process provider (a simulated driver) comes first; the system's devices otherwise.

std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass) {
    std::vector<std::u16string> paths;
    if (provider::Enumerate(interfaceClass, &paths)) return paths;
    const HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    return InterfacePaths(set, interfaceClass);
}

std::u16string DeviceInterfaceInstance(std::u16string_view interfacePath) {
    std::u16string instance;
    if (provider::InstanceOf(interfacePath, &instance)) return instance;
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) return instance;
    const std::u16string path(interfacePath);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (SetupDiOpenDeviceInterfaceW(set, reinterpret_cast<const wchar_t*>(path.c_str()), 0, &data) &&
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, nullptr, &device)) {
        DWORD needed = 0;
        SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &needed);
        if (needed) {
            std::vector<wchar_t> id(needed);
            if (SetupDiGetDeviceInstanceIdW(set, &device, id.data(), needed, nullptr))
                instance = reinterpret_cast<const char16_t*>(id.data());
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return instance;
}

std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass, std::u16string_view instanceId) {
    std::vector<std::u16string> paths;
    if (provider::EnumerateInstance(interfaceClass, instanceId, &paths)) return paths;
    if (instanceId.empty()) return paths;
    const std::u16string id(instanceId);
    // With device interfaces asked for, the enumerator names a device instance.
    const HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, reinterpret_cast<const wchar_t*>(id.c_str()), nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    return InterfacePaths(set, interfaceClass);
}

DeviceHandle DeviceOpen(std::u16string_view path, uint32_t* error) {
    if (DeviceHandle h = nullptr; provider::Open(path, &h, error)) return h;
    const std::u16string p(path);
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(p.c_str()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return nullptr;
    }
    if (error) *error = ERROR_SUCCESS;
    return h;
}

IoResult DeviceIoctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize,
                     void* out, uint32_t outSize) {
    if (IoResult r{}; provider::Ioctl(device, code, in, inSize, out, outSize, &r)) return r;
    DWORD returned = 0;
    if (DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr))
        return {true, returned, ERROR_SUCCESS};
    return {false, returned, GetLastError()};
}

bool DeviceClose(DeviceHandle device) {
    if (provider::Close(device)) return true;
    if (!device) return false;
    EndWatchOf(device);
    return CloseHandle(device) != FALSE;
}

bool DeviceGetPowerState(DeviceHandle device, bool* working) {
    if (!working) return false;
    bool known = false;
    if (provider::PowerState(device, &known, working)) return known;
    BOOL on = FALSE;
    if (!device || !GetDevicePowerState(device, &on)) return false;
    *working = on != FALSE;
    return true;
}

bool DeviceWatch(DeviceHandle device, DeviceNoticeFn fn, void* context) {
    if (bool watching = false; provider::Watch(device, fn, context, &watching)) return watching;
    return WatchHandle(device, fn, context);
}

void* IoBufferAllocate(size_t size) {
    return VirtualAlloc(nullptr, size ? size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void IoBufferFree(void* buffer, size_t) {
    if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
}

}  // namespace xhplat
