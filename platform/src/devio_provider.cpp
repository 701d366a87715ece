#include "devio_provider.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "posix/handle_table.h"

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

namespace provider {

bool Enumerate(const GUID& interfaceClass, std::vector<std::u16string>* paths) {
    std::shared_lock calls(gCalls);
    IDeviceIoProvider* p = Provider();
    if (!p) return false;
    *paths = p->Enumerate(interfaceClass);
    return true;
}

bool Open(std::u16string_view path, DeviceHandle* handle, uint32_t* error) {
    std::shared_lock calls(gCalls);
    IDeviceIoProvider* p = Provider();
    if (!p) return false;
    void* context = nullptr;
    const uint32_t status = p->Open(path, &context);
    if (status == 0xC0000034) return false;  // STATUS_OBJECT_NAME_NOT_FOUND: not the provider's
    *handle = nullptr;
    if (status != kStatusSuccess) {
        if (error) *error = NtStatusToWin32Error(status);
        return true;
    }
    auto* d = new OpenDevice{p, context};
    DeviceHandle h = handles::Insert(handles::Type::Device, d);
    if (!h) {
        p->Close(context);
        delete d;
        if (error) *error = ERROR_NO_SYSTEM_RESOURCES;
        return true;
    }
    {
        std::lock_guard lock(gMutex);
        gOpen.insert(d);
    }
    if (error) *error = ERROR_SUCCESS;
    *handle = h;
    return true;
}

bool Ioctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
           IoResult* result) {
    std::shared_lock calls(gCalls);
    OpenDevice* d = Device(device);
    if (!d) return false;
    if (!d->provider) {
        *result = {false, 0, NtStatusToWin32Error(kStatusDeviceRemoved)};
        return true;
    }
    const IoCompletion c = d->provider->Ioctl(d->context, code, in, inSize, out, outSize);
    if (NtStatusSucceeded(c.status)) {
        *result = {true, c.information, ERROR_SUCCESS};
    } else {
        *result = {false, NtStatusIsWarning(c.status) ? c.information : 0, NtStatusToWin32Error(c.status)};
    }
    return true;
}

bool InstanceOf(std::u16string_view path, std::u16string* instance) {
    std::shared_lock calls(gCalls);
    IDeviceIoProvider* p = Provider();
    if (!p) return false;
    *instance = p->InstanceOf(path);
    return true;
}

bool EnumerateInstance(const GUID& interfaceClass, std::u16string_view instanceId, std::vector<std::u16string>* paths) {
    std::shared_lock calls(gCalls);
    IDeviceIoProvider* p = Provider();
    if (!p) return false;
    *paths = p->EnumerateInstance(interfaceClass, instanceId);
    return true;
}

bool PowerState(DeviceHandle device, bool* known, bool* working) {
    std::shared_lock calls(gCalls);
    OpenDevice* d = Device(device);
    if (!d) return false;
    *known = d->provider && d->provider->PowerState(d->context, working);
    return true;
}

bool Watch(DeviceHandle device, DeviceNoticeFn fn, void* context, bool* watching) {
    std::shared_lock calls(gCalls);
    OpenDevice* d = Device(device);
    if (!d) return false;
    *watching = d->provider && fn && d->provider->Watch(d->context, fn, context);
    return true;
}

bool Close(DeviceHandle device) {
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

}  // namespace provider
}  // namespace xhplat
