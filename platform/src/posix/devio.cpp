#include <sys/mman.h>

#include <mutex>

#include "xhplat/devio.h"

namespace xhplat {

namespace {

constexpr uint32_t kDeviceMagic = 0x44455631;

struct OpenDevice {
    uint32_t magic;
    IDeviceIoProvider* provider;
    void* context;
};

std::mutex gMutex;
IDeviceIoProvider* gProvider = nullptr;

IDeviceIoProvider* Provider() {
    std::lock_guard lock(gMutex);
    return gProvider;
}

OpenDevice* Device(DeviceHandle h) {
    auto* d = static_cast<OpenDevice*>(h);
    return d && d->magic == kDeviceMagic ? d : nullptr;
}

}  // namespace

void SetDeviceIoProvider(IDeviceIoProvider* provider) {
    std::lock_guard lock(gMutex);
    gProvider = provider;
}

std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass) {
    IDeviceIoProvider* p = Provider();
    return p ? p->Enumerate(interfaceClass) : std::vector<std::u16string>{};
}

DeviceHandle DeviceOpen(std::u16string_view path, uint32_t* error) {
    IDeviceIoProvider* p = Provider();
    void* context = nullptr;
    const uint32_t status = p ? p->Open(path, &context) : 0xC0000034;
    if (status != kStatusSuccess) {
        if (error) *error = NtStatusToWin32Error(status);
        return nullptr;
    }
    if (error) *error = ERROR_SUCCESS;
    return new OpenDevice{kDeviceMagic, p, context};
}

IoResult DeviceIoctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize,
                     void* out, uint32_t outSize) {
    OpenDevice* d = Device(device);
    if (!d) return {false, 0, ERROR_INVALID_HANDLE};
    const IoCompletion c = d->provider->Ioctl(d->context, code, in, inSize, out, outSize);
    if (c.status == kStatusSuccess) return {true, c.information, ERROR_SUCCESS};
    // Warnings (such as a buffer overflow) still report how much the driver has or needs.
    const bool warning = (c.status >> 30) == 2;
    return {false, warning ? c.information : 0, NtStatusToWin32Error(c.status)};
}

bool DeviceClose(DeviceHandle device) {
    OpenDevice* d = Device(device);
    if (!d) return false;
    d->provider->Close(d->context);
    d->magic = 0;
    delete d;
    return true;
}

void* IoBufferAllocate(size_t size) {
    void* p = ::mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void IoBufferFree(void* buffer, size_t size) {
    if (buffer) ::munmap(buffer, size ? size : 1);
}

}  // namespace xhplat
