// The driver's per-device state (DEVEXT, after the port class area of the device extension)
// and its global state. DEVEXT lives in the zeroed device extension: plain data only, every
// owned buffer from pool with the driver's tag, freed at removal.
#pragma once

#include "driver/control/zkusb.h"
#include "xh/device_table.h"
#include "xhkernel/portcls.h"
#include "xhkernel/usb.h"

namespace xh::driver {

using namespace xh::km;

inline constexpr ULONG kPoolTag = poolTag("KRWE");
inline constexpr ULONG kMaxDevices = 16;
inline constexpr ULONG kNoDeviceNumber = 16;
inline constexpr ULONG kMaxSubdevices = 19;

enum PnpState : ULONG {
    kPnpNone = 0,
    kPnpStopped = 1,
    kPnpStarted = 2,
    kPnpStopPending = 3,
    kPnpRemovePending = 4,
    kPnpSurpriseRemoved = 5,
    kPnpRemoved = 6,
};

enum ConfiguredState : ULONG { kNotConfigured = 0, kConfigured = 1, kConfiguring = 4 };

// OS flags.
inline constexpr ULONG kOsStarted = 0x1;
inline constexpr ULONG kOsBeforeVista = 0x2;
inline constexpr ULONG kOsWin7OrLater = 0x4;
inline constexpr ULONG kOsWin10OrLater = 0x8;

// Requests in flight. The count starts at 1 (the device's own reference); the first extra
// reference clears `idle`, the return to 1 sets it, the fall to 0 sets `removed`.
struct IoReference {
    LONG count;
    KSPIN_LOCK lock;
    KEVENT idle;
    KEVENT removed;
};

struct StreamEngine;        // streaming engine
struct LowLatencyClient;    // mapped low-latency client
struct PortNameBlock;       // wave streams and the wave subdevice
struct MidiTransport;       // USB MIDI transport context
struct InterruptContext;    // control interrupt reads
struct ConfigState;         // what the configuration found in the descriptors

struct DEVEXT {
    DEVICE_OBJECT* functionalDevice;
    DEVICE_OBJECT* physicalDevice;
    UNICODE_STRING controlLink;
    UNICODE_STRING instanceString;
    USBD_HANDLE usbdHandle;
    ULONG previousPnpState;
    ULONG pnpState;
    ULONG configured;
    KEVENT configReadyEvent;

    USB_DEVICE_DESCRIPTOR* deviceDescriptor;
    USB_CONFIGURATION_DESCRIPTOR* configDescriptor;
    UNICODE_STRING productString;
    UNICODE_STRING serialString;
    BOOLEAN productFromDevice;

    USBD_CONFIGURATION_HANDLE configHandle;
    USBD_INTERFACE_INFORMATION** interfaces;  // by interface number; null entries for gaps
    ULONG interfaceCount;
    USBD_PIPE_HANDLE capturePipe;
    USBD_PIPE_HANDLE playbackPipe;
    USBD_PIPE_HANDLE feedbackPipe;

    zkusb::ZKUSB_DEVICE_INFO* deviceInfo;  // the live record; the first 356 bytes are published

    InterruptContext* interrupt;
    KMUTEX interruptMutex;
    IoReference ioReference;

    StreamEngine* engine;
    // Lock order: a thread that holds both took the MIDI transport's portRecoveryMutex first
    // (the stream recovery worker; the MIDI recovery, whose pipe requests take this one); none
    // takes it while holding this one unless it already owns it.
    KMUTEX deviceMutex;
    LONG streamUsers;
    LowLatencyClient* lowLatencyClient;
    // The mapped client's status block and period event: set when it maps, cleared when it
    // unmaps (null: none).
    zkusb::ZKUSB_STATUS_BLOCK* clientStatusBlock;
    KEVENT* clientPeriodEvent;
    LONG streamStarts;  // engine starts, the generation a recovery belongs to
    FILE_OBJECT* mappingOwner;
    FILE_OBJECT* lowLatencyOwner;
    FILE_OBJECT* resetPendingOwner;
    PortNameBlock* portNames;
    KSPIN_LOCK portNamesLock;

    ULONG highSpeed;
    ULONG packetsPerMs;
    ZKUSB_STREAM_PARAMS streamParams;
    ZKUSB_STREAM_PARAMS writtenParams;
    ULONG osFlags;
    MidiTransport* midi;
    ULONG deviceTableEntry;
    ULONG deviceNumber;
    ULONG hubCount;

    HANDLE monitorThread;
    KEVENT monitorStopEvent;
    LONGLONG claimHoldOffDeadline;

    const devices::LatencyProfile* latencyProfile;
    ULONG latencyParts[11];
    ULONG engineTuning;
    ULONG formatCapability;
    ULONG currentFormatMode;
    ULONG requestedFormatMode;
    ULONG useDeviceSampleFormat;

    KMUTEX portMutex;
    LONG openControlHandles;
    BOOLEAN settingsLoaded;  // start has run far enough that write-back may run
    BOOLEAN physicalReferenced;
    ULONG clockSourceCount;
    ULONG currentClockSource;

    // Error counters of the status record.
    ULONG errorFlags;
    LONG totalErrors;
    LONG packetErrors;
    LONG counters[32];

    LONGLONG lastControlRequestTime;
    ULONG devicePowerState;
    IRP* pendingPowerIrp;
    devices::DeviceQuirks quirks;
    ConfigState* config;
};

// DEVEXT of a functional device object of this driver.
inline DEVEXT* devExt(DEVICE_OBJECT* fdo) {
    return reinterpret_cast<DEVEXT*>(static_cast<uint8_t*>(fdo->DeviceExtension) + PORT_CLASS_DEVICE_EXTENSION_SIZE);
}

struct DeviceNumberEntry {
    USHORT productId;
    ULONG number;  // kNoDeviceNumber: free
};

struct DriverGlobals {
    UNICODE_STRING registryPath;
    KMUTEX mutex;
    KSPIN_LOCK spinLock;
    DeviceNumberEntry deviceNumbers[kMaxDevices];
    LONG unloading;
};
DriverGlobals& globals();

// --- requests in flight ------------------------------------------------------------------------
void InitializeIoReference(DEVEXT* ext);
void AcquireIoReference(DEVEXT* ext);
void ReleaseIoReference(DEVEXT* ext);

// --- DeviceMutex and PortMutex (recursive for their holder) -------------------------------
// Waits without limit; with a time-out in milliseconds, false when it ran out.
void LockDevice(DEVEXT* ext);
bool LockDevice(DEVEXT* ext, ULONG timeoutMs);
void UnlockDevice(DEVEXT* ext);
void LockPorts(DEVEXT* ext);
void UnlockPorts(DEVEXT* ext);

// The private channel is usable: neither stopped nor removed, and configured.
bool ControlChannelUsable(const DEVEXT* ext);

// Counts a failed request in the status record's counters (total, slot 0, slot 2).
void CountControlRequestError(DEVEXT* ext);

// Pool helpers for wide strings kept in DEVEXT (tag "KRWE").
NTSTATUS AllocString(UNICODE_STRING* out, const char16_t* text, size_t length);
void FreeString(UNICODE_STRING* s);

}  // namespace xh::driver
