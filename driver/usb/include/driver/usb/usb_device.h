// Every request the driver sends to its USB device outside the streaming and MIDI data paths:
// synchronous URBs, paced and retried control requests, descriptors and strings, the
// configuration and alternate settings, pipes and the port, the bus interface, the control
// interrupt reads, feature-unit mute and volume, and the per-device registry values.
// All of them run at PASSIVE_LEVEL; synchronous URBs hold DeviceMutex while in flight.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// Control requests of a device start at least this far apart.
inline constexpr LONGLONG kControlRequestSpacingMs = 10;
// The pause before repeating a request after babble, and after its next success.
inline constexpr LONGLONG kBabbleRetryDelayMs = 100;
inline constexpr ULONG kDescriptorTimeoutMs = 1000;
inline constexpr ULONG kPipeRequestTimeoutMs = 1000;
inline constexpr ULONG kVendorStringTimeoutMs = 1000;
inline constexpr ULONG kFeatureRequestTimeoutMs = 100;
inline constexpr LONGLONG kRepeatDelayMs = 100;
inline constexpr USHORT kLangIdEnglishUs = 0x0409;
// Class and vendor requests of the configuration wait this long.
inline constexpr ULONG kConfigRequestTimeoutMs = 1000;
// Length given to every bulk and interrupt transfer URB.
inline constexpr USHORT kTransferUrbLength = 128;

// The system time in 100-ns units.
inline LONGLONG systemTime() {
    LARGE_INTEGER t;
    KeQuerySystemTime(&t);
    return t.QuadPart;
}

// bmRequestType.
inline constexpr UCHAR kRequestIn = 0x80;
inline constexpr UCHAR kRequestTypeMask = 0x60;
inline constexpr UCHAR kRequestTypeStandard = 0x00;
inline constexpr UCHAR kRequestTypeClass = 0x20;
inline constexpr UCHAR kRequestTypeVendor = 0x40;
inline constexpr UCHAR kRecipientMask = 0x1F;
inline constexpr UCHAR kRecipientDevice = 0;
inline constexpr UCHAR kRecipientInterface = 1;
inline constexpr UCHAR kRecipientEndpoint = 2;

// Makes the next stack location of `irp` submit `urb` to the bus driver; `routine` gets
// `context` when the request completes, fails or is cancelled.
void SetUrbSubmission(DEVEXT* ext, IRP* irp, URB* urb, IO_COMPLETION_ROUTINE routine, PVOID context);
// Sends the URB to the device and waits for it, with DeviceMutex held; 0 waits without
// limit. STATUS_DEVICE_BUSY when the mutex was not had in time, STATUS_IO_TIMEOUT (the
// request cancelled) when the device did not answer in time.
NTSTATUS SubmitUrbSynchronously(DEVEXT* ext, URB* urb, ULONG timeoutMs);

// A standard (clear-feature only), class or vendor request. The quirks decide the first
// attempt's time-out and the number of attempts; the caller's time-out serves the others.
NTSTATUS SubmitControlRequest(DEVEXT* ext, UCHAR bmRequestType, UCHAR bRequest, USHORT wValue, USHORT wIndex,
                              void* buffer, ULONG length, ULONG* transferred, ULONG timeoutMs);

// A descriptor into a new pool buffer (tag "KRWE") of the size the device reports.
NTSTATUS GetDescriptor(DEVEXT* ext, UCHAR type, UCHAR index, USHORT languageId, void** buffer, ULONG* length);
NTSTATUS ReadDeviceDescriptor(DEVEXT* ext);
NTSTATUS ReadConfigurationDescriptor(DEVEXT* ext, UCHAR index);
// The string in the asked language, or the device's first one. Pool string (FreeString).
NTSTATUS GetStringDescriptor(DEVEXT* ext, UCHAR index, USHORT languageId, UNICODE_STRING* text);
// A vendor read answered in string-descriptor form; the text is cut to fit `capacity`
// characters including the terminating zero.
NTSTATUS GetVendorString(DEVEXT* ext, UCHAR bmRequestType, UCHAR bRequest, USHORT wValue, USHORT wIndex,
                         char16_t* text, ULONG capacity);

NTSTATUS SelectConfiguration(DEVEXT* ext);
NTSTATUS SelectAlternateSetting(DEVEXT* ext, UCHAR interfaceNumber, UCHAR alternateSetting);
// Selects the record's playback then capture settings and takes their data and feedback pipes.
NTSTATUS LocateStreamingPipes(DEVEXT* ext, UCHAR feedbackEndpoint);
const USBD_PIPE_INFORMATION* FindPipe(const DEVEXT* ext, UCHAR interfaceNumber, UCHAR endpointAddress);
// Frees the descriptors and the configuration's interface list.
void FreeUsbConfiguration(DEVEXT* ext);

NTSTATUS AbortPipe(DEVEXT* ext, USBD_PIPE_HANDLE pipe);
NTSTATUS ResetPipe(DEVEXT* ext, USBD_PIPE_HANDLE pipe);
NTSTATUS AbortMidiPipes(DEVEXT* ext);
NTSTATUS ResetMidiPipes(DEVEXT* ext);

NTSTATUS GetPortStatus(DEVEXT* ext, ULONG* status);
NTSTATUS ResetPort(DEVEXT* ext);
NTSTATUS CyclePort(DEVEXT* ext);

// Asks the bus driver below for its USBDI version 1 interface, into `bus`.
NTSTATUS QueryBusInterface(DEVEXT* ext, USB_BUS_INTERFACE_USBDI_V1* bus);
bool IsHighSpeed(DEVEXT* ext);
// 0xFFFFFFFF when the request fails.
ULONG GetCurrentFrameNumber(DEVEXT* ext);
// 2 when the bus cannot tell or says 0.
ULONG GetHubCount(DEVEXT* ext);

// Two 6-byte reads kept in flight on the interrupt endpoint of the interface.
NTSTATUS StartControlInterruptReads(DEVEXT* ext, UCHAR interfaceNumber, UCHAR endpointAddress);
void StopControlInterruptReads(DEVEXT* ext);
// Notification bits the reads collected (selector changed 1, clock changed 2), taken and cleared.
inline constexpr LONG kNotifySelectorChanged = 0x1;
inline constexpr LONG kNotifyClockChanged = 0x2;
LONG TakeInterruptNotifications(DEVEXT* ext);
// The notification bits of one interrupt message (a 6-byte interrupt data message of a
// control: its index word names the selector or the clock); 0 for anything else.
LONG InterruptNotificationOf(const uint8_t* message, ULONG length, USHORT selectorIndex, USHORT clockIndex);
// Index words the completion compares with (selector id or clock id x 256 + control interface).
void SetInterruptEntities(DEVEXT* ext, USHORT selectorIndex, USHORT clockIndex);

NTSTATUS SetMute(DEVEXT* ext, bool input, UCHAR value);
NTSTATUS SetVolume(DEVEXT* ext, bool input, USHORT value);

// REG_DWORD values under the "Settings" subkey of the device's driver key.
NTSTATUS ReadSetting(DEVEXT* ext, const char16_t* name, ULONG* value);
NTSTATUS WriteSetting(DEVEXT* ext, const char16_t* name, ULONG value);

}  // namespace xh::driver
