// Device configuration from the USB descriptors: the entry points the driver frame calls.
// The implementation here is a placeholder that publishes the device's identity and keeps
// or sets the rate; the descriptor walk replaces it.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// Configures the device at the rate (0 keeps the device's own). Takes DeviceMutex itself.
NTSTATUS ConfigureDevice(DEVEXT* ext, ULONG rate);
// ConfigureDevice under DeviceMutex.
NTSTATUS ReconfigureLocked(DEVEXT* ext, ULONG rate);
// The streaming common buffers, allocated at start and freed at removal.
NTSTATUS AllocateCommonBuffers(DEVEXT* ext);
void FreeCommonBuffers(DEVEXT* ext);
// The device's monitor thread: stops it (signals, waits) when it runs.
void StopMonitorThread(DEVEXT* ext);

// The name the record publishes for a product string (null: the device has none).
void PublishDeviceName(DEVEXT* ext);

// Tests replace the configuration with their own while set (null: the driver's own).
using ConfigureOverride = NTSTATUS (*)(DEVEXT* ext, ULONG rate);
void SetConfigureOverride(ConfigureOverride hook);

}  // namespace xh::driver
