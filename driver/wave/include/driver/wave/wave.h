// The wave side of the adapter: the adapter-common object, the wave filter (one wave-cyclic
// subdevice per device that also carries the topology), its streams with their DMA channel,
// the subdevice's name, and the audio endpoint fix-ups.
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

struct WaveMiniport;
struct IAdapterCommon;

struct PortNameBlock {
    char16_t waveName[16];
    IPortWaveCyclic* port;
    IUnknown* adapterCommon;
    BOOLEAN installed;
    LONGLONG installTime;
    WaveRing capture;
    WaveRing render;
    // Frames moved since the last notification, the interval and the port's notification.
    ULONG notifyFrames;
    ULONG notifyInterval;
    void (*notify)(PortNameBlock* block);
    WaveMiniport* miniport;
    // What the first open stream recorded for the engine.
    ULONG bytesPerSample;
    ULONG unusedBytesPerSample;
};

// The adapter-common interface: the framework's customary adapter object with its mixer state.
inline constexpr GUID IID_IAdapterCommon = {0x5B3E7A19, 0x4C21, 0x4F0B,
                                            {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x09}};
inline constexpr ULONG kMixerChannels = 20;
struct IAdapterCommon : IUnknown {
    virtual NTSTATUS XH_COMCALL Init(DEVICE_OBJECT* device) = 0;
    virtual DEVICE_OBJECT* XH_COMCALL GetDeviceObject() = 0;
    virtual void XH_COMCALL SetWaveServiceGroup(IServiceGroup* group) = 0;
    virtual IPortWaveCyclic** XH_COMCALL WavePortDriverDest() = 0;
    virtual ULONG XH_COMCALL ReadValue(ULONG which) = 0;
    virtual void XH_COMCALL WriteValue(ULONG which, ULONG value) = 0;
    virtual ULONG XH_COMCALL ReadVolume(ULONG i) = 0;
    virtual void XH_COMCALL WriteVolume(ULONG i, ULONG value) = 0;
    virtual BOOLEAN XH_COMCALL ReadMute(ULONG i) = 0;
    virtual void XH_COMCALL WriteMute(ULONG i, BOOLEAN value) = 0;
    virtual ULONG XH_COMCALL ReadMux() = 0;
    virtual void XH_COMCALL WriteMux(ULONG value) = 0;
    virtual void XH_COMCALL MixerReset() = 0;
};

// Wave filter limits.
inline constexpr ULONG kWaveBufferBytes = 49152;
inline constexpr ULONG kWaveFormatBytes = 104;  // KSDATAFORMAT + WAVEFORMATEXTENSIBLE
enum WavePin : ULONG { kPinCapture = 0, kPinBridgeIn = 1, kPinRender = 2, kPinBridgeOut = 3 };

// The adapter-common object of the device (one reference for the caller).
NTSTATUS CreateAdapterCommon(DEVEXT* ext, IUnknown** adapterCommon);
// "Wave%04x%01x%u" (product id, device number, rate) on Windows 10 and later, else "Wave".
void WaveSubdeviceName(const DEVEXT* ext, char16_t (&name)[16]);
NTSTATUS InstallWaveSubdevice(DEVEXT* ext, IResourceList* resources, const char16_t* name);
NTSTATUS RecreateWaveSubdevice(DEVEXT* ext);
NTSTATUS SetInterfaceFriendlyNames(DEVEXT* ext);
NTSTATUS UpdateEndpointFormats(DEVEXT* ext);
// Unregisters and releases the wave port and the adapter-common object (removal).
void ReleaseWavePort(DEVEXT* ext);
// Filter keep-alive: success, no data.
NTSTATUS KeepAlivePropertyHandler(PCPROPERTY_REQUEST* request);

}  // namespace xh::driver
