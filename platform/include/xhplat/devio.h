// Device I/O: device interfaces of a class, open by path, control requests, event handles the
// driver signals, and buffers shared with the driver.
//
// On Windows these are SetupAPI, CreateFile and DeviceIoControl. A device-I/O provider (the
// kernel layer's user-mode bridge, or a test fake) registered with SetDeviceIoProvider comes
// first on every platform: while one is registered, enumeration lists its interfaces and an
// open goes to it unless it does not know the path. Elsewhere than on Windows there are no
// other devices. Events handed to a driver are
// xhplat event handles (sync.h); the driver side keeps its own HandleDuplicate and signals it
// with EventSet. Buffers for the driver come from IoBufferAllocate (page-aligned, zeroed) and
// reach it as addresses inside control-request records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xhplat/com.h"
#include "xhplat/errors.h"
#include "xhplat/ntstatus.h"

namespace xhplat {

using DeviceHandle = void*;

// Result of a control request as a Win32 caller sees it. A driver's STATUS_BUFFER_OVERFLOW
// arrives as ok=false, error ERROR_MORE_DATA and bytesReturned = the size the driver needs.
// A null, junk or closed device handle gives ERROR_INVALID_HANDLE.
struct IoResult {
    bool ok;
    uint32_t bytesReturned;
    uint32_t error;  // ERROR_SUCCESS when ok
};

// Interface paths of the present devices of an interface class, exactly as the system gives
// them (open them unchanged).
std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass);
// The device instance id of the device an interface path belongs to ("USB\VID_...\serial");
// empty when no present interface has the path.
std::u16string DeviceInterfaceInstance(std::u16string_view interfacePath);
// The present interfaces of a class that belong to one device instance.
std::vector<std::u16string> EnumerateDeviceInterfaces(const GUID& interfaceClass,
                                                      std::u16string_view instanceId);
// nullptr on failure, with the Win32 error in *error.
DeviceHandle DeviceOpen(std::u16string_view path, uint32_t* error = nullptr);
IoResult DeviceIoctl(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize,
                     void* out, uint32_t outSize);
bool DeviceClose(DeviceHandle device);
// Whether the device behind an open handle is in its working power state (D0). False with
// *working unchanged when the system cannot tell (a null, junk or closed handle).
bool DeviceGetPowerState(DeviceHandle device, bool* working);

// What the system tells the holder of a handle about its device (on Windows the configuration
// manager's handle notifications): its removal is asked for (close the handle so that it can
// go on) or it is gone.
enum class DeviceNotice : uint32_t { QueryRemove = 1, RemoveComplete = 2 };
using DeviceNoticeFn = void (*)(void* context, DeviceNotice notice);
// Calls fn with context for each notice about the device behind the handle, on a thread of
// the system's, one call at a time, until the handle is closed; a later watch replaces an
// earlier one. fn may close the handle. Closing it elsewhere waits for a call in progress.
// False when the system cannot watch the handle.
bool DeviceWatch(DeviceHandle device, DeviceNoticeFn fn, void* context);

void* IoBufferAllocate(size_t size);
void IoBufferFree(void* buffer, size_t size);

// What a driver did with a request: its NTSTATUS and the Information field of its IRP.
struct IoCompletion {
    uint32_t status;
    uint32_t information;
};

// The plug point for a driver in the same process. Calls come from any
// thread of the clients and may block.
class IDeviceIoProvider {
public:
    virtual std::vector<std::u16string> Enumerate(const GUID& interfaceClass) = 0;
    // NTSTATUS; on success *context names the open instance for the calls below.
    virtual uint32_t Open(std::u16string_view path, void** context) = 0;
    virtual IoCompletion Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize,
                               void* out, uint32_t outSize) = 0;
    virtual void Close(void* context) = 0;
    // Device instances and power; a provider without them knows no instance and no power state.
    virtual std::u16string InstanceOf(std::u16string_view /*path*/) { return {}; }
    virtual std::vector<std::u16string> EnumerateInstance(const GUID& /*interfaceClass*/,
                                                          std::u16string_view /*instanceId*/) {
        return {};
    }
    // True with *working when the provider knows the open instance's power state.
    virtual bool PowerState(void* /*context*/, bool* /*working*/) { return false; }
    // Watches the open instance (DeviceWatch); false when the provider cannot. Close ends it.
    virtual bool Watch(void* /*context*/, DeviceNoticeFn /*fn*/, void* /*fnContext*/) { return false; }

protected:
    ~IDeviceIoProvider() = default;
};

// Registers the provider (nullptr removes it). Handles opened earlier keep their provider.
void SetDeviceIoProvider(IDeviceIoProvider* provider);
// For a provider that is going away: unregisters it if it is the registered one, waits for
// the calls into it that are running, and cuts off the handles opened through it (their
// requests fail with ERROR_DEVICE_REMOVED, closing them only frees them). Not to be called
// from inside one of the provider's own calls.
void RemoveDeviceIoProvider(IDeviceIoProvider* provider);

}  // namespace xhplat
