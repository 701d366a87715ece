/*
 * Forwards the public device calls to the in-process provider and allocates I/O buffers straight
 * from mmap. The bool a provider function returns says whether the provider answers for that path
 * or handle, not whether the operation worked; the outcome itself comes back through the
 * out-parameters.
 */
#include <sys/mman.h>

#include "../devio_provider.h"
#include "xhplat/devio.h"

namespace xhplat {

// Without a system device API, the in-process provider is the only source of devices.

std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass) {
    std::vector<std::u16string> paths;
    // The result can be ignored: without a provider the list simply stays empty.
    provider::Enumerate(interfaceClass, &paths);
    return paths;
}

std::u16string DeviceInterfaceInstance(std::u16string_view interfacePath) {
    std::u16string instance;
    provider::InstanceOf(interfacePath, &instance);
    return instance;
}

std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass, std::u16string_view instanceId) {
    std::vector<std::u16string> paths;
    provider::EnumerateInstance(interfaceClass, instanceId, &paths);
    return paths;
}

DeviceHandle DeviceOpen(std::u16string_view path, uint32_t* error) {
    DeviceHandle h = nullptr;
    // True also covers a failed open: h is then null and the provider's error is already stored.
    // Only an unclaimed path gets the error below.
    if (provider::Open(path, &h, error)) return h;
    if (error) *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

IoResult DeviceIoctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize,
                     void* out, uint32_t outSize) {
    IoResult r{};
    if (provider::Ioctl(device, code, in, inSize, out, outSize, &r)) return r;
    // Reached for values that are not open device handles; a handle whose provider has left is
    // still claimed above and reports a removed device.
    return {false, 0, ERROR_INVALID_HANDLE};
}

bool DeviceClose(DeviceHandle device) { return provider::Close(device); }

bool DeviceGetPowerState(DeviceHandle device, bool* working) {
    if (!working) return false;
    bool known = false;
    // known stays false when the provider has gone or gives no answer, so *working counts only
    // when this returns true.
    return provider::PowerState(device, &known, working) && known;
}

bool DeviceWatch(DeviceHandle device, DeviceNoticeFn fn, void* context) {
    bool watching = false;
    return provider::Watch(device, fn, context, &watching) && watching;
}

void* IoBufferAllocate(size_t size) {
    void* p = MAP_FAILED;
#if defined(MAP_32BIT)
    // Low memory first: the address then also fits a 32-bit caller's request records, as it
    // would in a 32-bit process.
    p = ::mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
#endif
    // Runs when there is no MAP_32BIT or low memory could not be had.
    if (p == MAP_FAILED)
        p = ::mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void IoBufferFree(void* buffer, size_t size) {
    // Needs the size given to IoBufferAllocate, with the same 0 to 1 change, because munmap
    // refuses a zero length.
    if (buffer) ::munmap(buffer, size ? size : 1);
}

}  // namespace xhplat
