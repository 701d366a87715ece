// The wave side of the adapter: the adapter-common object registered for power management,
// the wave subdevice and its name, and the audio endpoint fix-ups. The implementation here
// keeps the name and the adapter-common object only; the wave filter replaces it.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// One wave stream's ring as the streaming thread reads or fills it: two channels of 2- or
// 3-byte samples, each taken from (or mixed into) a byte offset of a device channel slot.
struct WaveRing {
    BOOLEAN running;
    UCHAR* buffer;
    ULONG size;          // bytes
    ULONG position;      // bytes
    ULONG width;         // bytes per sample: 2 or 3
    ULONG byteOffset;    // of the sample inside the device's channel slot
    UCHAR channels[2];   // device channel of each wave channel
    LONG delays[2];      // frames
};

struct PortNameBlock {
    char16_t waveName[16];
    IPortWaveCyclic* port;
    IUnknown* adapterCommon;
    BOOLEAN installed;
    WaveRing capture;
    WaveRing render;
    // Frames moved since the last notification, the interval and the port's notification.
    ULONG notifyFrames;
    ULONG notifyInterval;
    void (*notify)(PortNameBlock* block);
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
