#include <sys/mman.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "handle_table.h"
#include "xhplat/devio.h"

namespace xhplat {

namespace {

struct OpenDevice {
    IDeviceIoProvider* provider;  // null once the provider has gone
    void* context;
};

std::mutex gMutex;  // guards gProvider and gOpen
IDeviceIoProvider* gProvider = nullptr;
std::unordered_set<OpenDevice*> gOpen;
// Held shared by every call into a provider; RemoveDeviceIoProvider takes it exclusively so
// that it returns only when no call into the leaving provider is still running.
std::shared_mutex gCalls;

IDeviceIoProvider* Provider() {
    std::lock_guard lock(gMutex);
    return gProvider;
}

OpenDevice* Device(DeviceHandle h) {
    return static_cast<OpenDevice*>(handles::Find(h, handles::Type::Device));
}

}  // namespace

void SetDeviceIoProvider(IDeviceIoProvider* provider) {
    std::lock_guard lock(gMutex);
    gProvider = provider;
}

void RemoveDeviceIoProvider(IDeviceIoProvider* provider) {
    std::unique_lock calls(gCalls);
    std::lock_guard lock(gMutex);
    if (gProvider == provider) gProvider = nullptr;
    for (OpenDevice* d : gOpen)
        if (d->provider == provider) d->provider = nullptr;
}

std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass) {
    std::shared_lock calls(gCalls);
    IDeviceIoProvider* p = Provider();
    return p ? p->Enumerate(interfaceClass) : std::vector<std::u16string>{};
}

DeviceHandle DeviceOpen(std::u16string_view path, uint32_t* error) {
    std::shared_lock calls(gCalls);
    IDeviceIoProvider* p = Provider();
    void* context = nullptr;
    const uint32_t status = p ? p->Open(path, &context) : 0xC0000034;  // STATUS_OBJECT_NAME_NOT_FOUND
    if (status != kStatusSuccess) {
        if (error) *error = NtStatusToWin32Error(status);
        return nullptr;
    }
    auto* d = new OpenDevice{p, context};
    DeviceHandle h = handles::Insert(handles::Type::Device, d);
    if (!h) {
        p->Close(context);
        delete d;
        if (error) *error = ERROR_NO_SYSTEM_RESOURCES;
        return nullptr;
    }
    {
        std::lock_guard lock(gMutex);
        gOpen.insert(d);
    }
    if (error) *error = ERROR_SUCCESS;
    return h;
}

IoResult DeviceIoctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize,
                     void* out, uint32_t outSize) {
    std::shared_lock calls(gCalls);
    OpenDevice* d = Device(device);
    if (!d) return {false, 0, ERROR_INVALID_HANDLE};
    if (!d->provider) return {false, 0, NtStatusToWin32Error(kStatusDeviceRemoved)};
    const IoCompletion c = d->provider->Ioctl(d->context, code, in, inSize, out, outSize);
    if (NtStatusSucceeded(c.status)) return {true, c.information, ERROR_SUCCESS};
    return {false, NtStatusIsWarning(c.status) ? c.information : 0, NtStatusToWin32Error(c.status)};
}

bool DeviceClose(DeviceHandle device) {
    std::shared_lock calls(gCalls);
    auto* d = static_cast<OpenDevice*>(handles::Remove(device, handles::Type::Device));
    if (!d) return false;
    {
        std::lock_guard lock(gMutex);
        gOpen.erase(d);
    }
    if (d->provider) d->provider->Close(d->context);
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
