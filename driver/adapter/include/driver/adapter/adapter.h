// The driver frame: entry, add-device, start, the six dispatch routines and unload. Private
// control handles (file name "\PlyxControl") are served here; everything else goes to the
// port class driver.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// Registry path under which the driver is loaded; the start routine's port class name.
NTSTATUS DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
NTSTATUS AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* physicalDevice);
NTSTATUS StartDevice(DEVICE_OBJECT* device, IRP* irp, IResourceList* resources);
NTSTATUS DispatchCreate(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchClose(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchCleanup(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchPower(DEVICE_OBJECT* device, IRP* irp);
void DriverUnload(DRIVER_OBJECT* driver);

// A file object of the private control channel: file name "\PlyxControl", any case.
bool IsControlFileObject(const FILE_OBJECT* file);

// Time power-up waits before its second reconfiguration attempt.
inline constexpr LONGLONG kPowerUpRetryDelayMs = 5000;
// The product name used when the device reports none.
inline constexpr char16_t kFallbackProductName[] = u"Teskar Kestrafin USB Audio";

}  // namespace xh::driver
