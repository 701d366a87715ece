// The wave side of the adapter: the adapter-common object registered for power management,
// the wave subdevice and its name, and the audio endpoint fix-ups. The implementation here
// keeps the name and the adapter-common object only; the wave filter replaces it.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

struct PortNameBlock {
    char16_t waveName[16];
    IPortWaveCyclic* port;
    IUnknown* adapterCommon;
    BOOLEAN installed;
};

// The adapter-common object of the device (one reference for the caller).
NTSTATUS CreateAdapterCommon(DEVEXT* ext, IUnknown** adapterCommon);
NTSTATUS InstallWaveSubdevice(DEVEXT* ext, IResourceList* resources, const char16_t* name);
NTSTATUS RecreateWaveSubdevice(DEVEXT* ext);
NTSTATUS SetInterfaceFriendlyNames(DEVEXT* ext);
NTSTATUS UpdateEndpointFormats(DEVEXT* ext);
// Unregisters and releases the wave port and the adapter-common object (removal).
void ReleaseWavePort(DEVEXT* ext);

}  // namespace xh::driver
