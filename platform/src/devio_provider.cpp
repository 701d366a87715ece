#include "devio_provider.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "posix/handle_table.h"

namespace xhplat {

namespace {

struct OpenDevice {
    IDeviceIoProvider* provider;  // null once the provider has gone
    void* context;
};

std::mutex gProviderMutex;  // guards gProvider
IDeviceIoProvider* gProvider = nullptr;
// The open handles' records, each owned here and, for its duration, by every call that found
// it: a handle closed under a running call frees its record when that call ends.
std::shared_mutex gOpenMutex;  // guards gOpen and the handle table's device entries with it
std::unordered_map<OpenDevice*, std::shared_ptr<OpenDevice>> gOpen;
// Held shared by every call into a provider; RemoveDeviceIoProvider takes it exclusively so
// that it returns only when no call into the leaving provider is still running.
std::shared_mutex gCalls;

IDeviceIoProvider* Provider() {
    std::lock_guard lock(gProviderMutex);
    return gProvider;
}

std::shared_ptr<OpenDevice> Device(DeviceHandle h) {
    std::shared_lock lock(gOpenMutex);
    auto* d = static_cast<OpenDevice*>(handles::Find(h, handles::Type::Device));
    if (!d) return nullptr;
    const auto it = gOpen.find(d);
    return it == gOpen.end() ? nullptr : it->second;
}

}  // namespace

void SetDeviceIoProvider(IDeviceIoProvider* provider) {
    std::lock_guard lock(gProviderMutex);
    gProvider = provider;
}

void RemoveDeviceIoProvider(IDeviceIoProvider* provider) {
    std::unique_lock calls(gCalls);
    {
        std::lock_guard lock(gProviderMutex);
        if (gProvider == provider) gProvider = nullptr;
    }
    std::unique_lock open(gOpenMutex);
    for (auto& [raw, d] : gOpen)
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
    auto d = std::make_shared<OpenDevice>(OpenDevice{p, context});
    DeviceHandle h = nullptr;
    {
        std::unique_lock open(gOpenMutex);
        h = handles::Insert(handles::Type::Device, d.get());
        if (h) gOpen.emplace(d.get(), d);
    }
    if (!h) {
        p->Close(context);
        if (error) *error = ERROR_NO_SYSTEM_RESOURCES;
        return true;
    }
    if (error) *error = ERROR_SUCCESS;
    *handle = h;
    return true;
}

bool Ioctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
           IoResult* result) {
    std::shared_lock calls(gCalls);
    const std::shared_ptr<OpenDevice> d = Device(device);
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
    const std::shared_ptr<OpenDevice> d = Device(device);
    if (!d) return false;
    *known = d->provider && d->provider->PowerState(d->context, working);
    return true;
}

bool Watch(DeviceHandle device, DeviceNoticeFn fn, void* context, bool* watching) {
    std::shared_lock calls(gCalls);
    const std::shared_ptr<OpenDevice> d = Device(device);
    if (!d) return false;
    *watching = d->provider && fn && d->provider->Watch(d->context, fn, context);
    return true;
}

bool Close(DeviceHandle device) {
    std::shared_lock calls(gCalls);
    std::shared_ptr<OpenDevice> d;
    {
        std::unique_lock open(gOpenMutex);
        auto* raw = static_cast<OpenDevice*>(handles::Remove(device, handles::Type::Device));
        if (!raw) return false;
        const auto it = gOpen.find(raw);
        d = std::move(it->second);
        gOpen.erase(it);
    }
    // Calls that found the handle before it went keep the record until they end; the provider
    // answers them as it answers calls on a file being closed.
    if (d->provider) d->provider->Close(d->context);
    return true;
}

}  // namespace provider
}  // namespace xhplat
