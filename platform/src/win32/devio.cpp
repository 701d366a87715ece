#include <windows.h>
#include <setupapi.h>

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
    return device && CloseHandle(device) != FALSE;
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
    // The system's handle notifications are not used yet: holders learn of a removal when the
    // device leaves the interface list.
    return false;
}

void* IoBufferAllocate(size_t size) {
    return VirtualAlloc(nullptr, size ? size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void IoBufferFree(void* buffer, size_t) {
    if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
}

}  // namespace xhplat
