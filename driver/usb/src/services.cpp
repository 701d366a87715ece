// Pipes, the port, the bus interface, feature-unit controls and the per-device settings.
#include <cstring>

#include "driver/midi/transport.h"
#include "driver/usb/usb_device.h"
#include "xhkernel/registry.h"

namespace xh::driver {

namespace {

constexpr char16_t kSettingsKey[] = u"Settings";
constexpr UCHAR kClassGetCur = 0x81;
constexpr UCHAR kClassSetCur = 0x01;

NTSTATUS pipeRequest(DEVEXT* ext, USHORT function, USBD_PIPE_HANDLE pipe) {
    if (!pipe) return STATUS_INVALID_PARAMETER;
    URB* urb = nullptr;
    NTSTATUS st = USBD_UrbAllocate(ext->usbdHandle, &urb);
    if (!NT_SUCCESS(st)) return st;
    UsbBuildPipeRequest(urb, function, pipe);
    st = SubmitUrbSynchronously(ext, urb, kPipeRequestTimeoutMs);
    USBD_UrbFree(ext->usbdHandle, urb);
    return st;
}

// An internal request to the physical device object, waited for without limit; no DeviceMutex.
NTSTATUS internalRequest(DEVEXT* ext, ULONG code, PVOID argument) {
    KEVENT done;
    IO_STATUS_BLOCK iosb{};
    KeInitializeEvent(&done, NotificationEvent, false);
    IRP* irp = IoBuildDeviceIoControlRequest(code, ext->physicalDevice, nullptr, 0, nullptr, 0, true, &done, &iosb);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = argument;
    NTSTATUS st = IoCallDriver(ext->physicalDevice, irp);
    if (st == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
        st = iosb.Status;
    }
    return st;
}

NTSTATUS midiPipeRequests(DEVEXT* ext, USHORT function) {
    if (!ext->midi) return STATUS_SUCCESS;
    NTSTATUS result = STATUS_SUCCESS;
    for (USBD_PIPE_HANDLE pipe : ext->midi->pipes) {
        if (!pipe) continue;
        URB* urb = nullptr;
        NTSTATUS st = USBD_UrbAllocate(ext->usbdHandle, &urb);
        if (!NT_SUCCESS(st)) return st;
        UsbBuildPipeRequest(urb, function, pipe);
        st = internalRequest(ext, IOCTL_INTERNAL_USB_SUBMIT_URB, urb);
        USBD_UrbFree(ext->usbdHandle, urb);
        if (!NT_SUCCESS(st)) result = st;
    }
    return result;
}

NTSTATUS openSettings(DEVEXT* ext, bool write, HANDLE* settings) {
    HANDLE driverKey = nullptr;
    NTSTATUS st = IoOpenDeviceRegistryKey(ext->physicalDevice, PLUGPLAY_REGKEY_DRIVER, write ? KEY_WRITE : KEY_READ,
                                          &driverKey);
    if (!NT_SUCCESS(st)) return st;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, kSettingsKey);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, driverKey, nullptr);
    st = write ? ZwCreateKey(settings, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr)
               : ZwOpenKey(settings, KEY_READ, &oa);
    ZwClose(driverKey);
    return st;
}

// Feature unit, mute and volume control indexes of a direction in the record.
struct FeatureIndexes {
    UCHAR unit;
    UCHAR mute;
    UCHAR volume;
};
FeatureIndexes featureOf(const DEVEXT* ext, bool input) {
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    return input ? FeatureIndexes{r.InFeatureUnit, r.InMuteChannel, r.InVolumeChannel}
                 : FeatureIndexes{r.OutFeatureUnit, r.OutMuteChannel, r.OutVolumeChannel};
}

}  // namespace

NTSTATUS AbortPipe(DEVEXT* ext, USBD_PIPE_HANDLE pipe) { return pipeRequest(ext, URB_FUNCTION_ABORT_PIPE, pipe); }
NTSTATUS ResetPipe(DEVEXT* ext, USBD_PIPE_HANDLE pipe) {
    return pipeRequest(ext, URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL, pipe);
}
NTSTATUS AbortMidiPipes(DEVEXT* ext) { return midiPipeRequests(ext, URB_FUNCTION_ABORT_PIPE); }
NTSTATUS ResetMidiPipes(DEVEXT* ext) { return midiPipeRequests(ext, URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL); }

NTSTATUS GetPortStatus(DEVEXT* ext, ULONG* status) {
    *status = 0;
    return internalRequest(ext, IOCTL_INTERNAL_USB_GET_PORT_STATUS, status);
}
NTSTATUS ResetPort(DEVEXT* ext) { return internalRequest(ext, IOCTL_INTERNAL_USB_RESET_PORT, nullptr); }
NTSTATUS CyclePort(DEVEXT* ext) { return internalRequest(ext, IOCTL_INTERNAL_USB_CYCLE_PORT, nullptr); }

ULONG GetHubCount(DEVEXT* ext) {
    ULONG hubs = 0;
    NTSTATUS st = internalRequest(ext, IOCTL_INTERNAL_USB_GET_HUB_COUNT, &hubs);
    return NT_SUCCESS(st) && hubs ? hubs : 2;
}

NTSTATUS QueryBusInterface(DEVEXT* ext, USB_BUS_INTERFACE_USBDI_V1* bus) {
    DEVICE_OBJECT* pdo = ext->physicalDevice;
    IRP* irp = IoAllocateIrp(pdo->StackSize, false);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = IRP_MJ_PNP;
    s->MinorFunction = IRP_MN_QUERY_INTERFACE;
    s->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
    s->Parameters.QueryInterface.Size = 0x48;
    s->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
    s->Parameters.QueryInterface.Interface = reinterpret_cast<INTERFACE*>(bus);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, false);
    IoSetCompletionRoutine(irp, IoSignalEventCompletion, &done, true, true, true);
    if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
    const NTSTATUS st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

bool IsHighSpeed(DEVEXT* ext) {
    USB_BUS_INTERFACE_USBDI_V1 bus{};
    if (!NT_SUCCESS(QueryBusInterface(ext, &bus)) || !bus.IsDeviceHighSpeed) return false;
    const bool high = bus.IsDeviceHighSpeed(bus.BusContext) != 0;
    if (bus.InterfaceDereference) bus.InterfaceDereference(bus.BusContext);
    return high;
}

ULONG GetCurrentFrameNumber(DEVEXT* ext) {
    URB* urb = nullptr;
    if (!NT_SUCCESS(USBD_UrbAllocate(ext->usbdHandle, &urb))) return 0xFFFFFFFF;
    urb->UrbHeader.Length = sizeof(URB_GET_CURRENT_FRAME_NUMBER);
    urb->UrbHeader.Function = URB_FUNCTION_GET_CURRENT_FRAME_NUMBER;
    NTSTATUS st = SubmitUrbSynchronously(ext, urb, kPipeRequestTimeoutMs);
    const ULONG frame = NT_SUCCESS(st) ? urb->UrbGetCurrentFrameNumber.FrameNumber : 0xFFFFFFFF;
    USBD_UrbFree(ext->usbdHandle, urb);
    return frame;
}

NTSTATUS SetMute(DEVEXT* ext, bool input, UCHAR value) {
    const FeatureIndexes f = featureOf(ext, input);
    if (f.mute == 255) return STATUS_NOT_SUPPORTED;
    const USHORT wValue = static_cast<USHORT>(0x0100 + f.mute);
    const USHORT wIndex = static_cast<USHORT>(f.unit * 256 + ext->deviceInfo->ControlInterface);
    UCHAR current = 0;
    NTSTATUS st = SubmitControlRequest(ext, 0xA1, kClassGetCur, wValue, wIndex, &current, 1, nullptr,
                                       kFeatureRequestTimeoutMs);
    if (!NT_SUCCESS(st)) return st;
    return SubmitControlRequest(ext, 0x21, kClassSetCur, wValue, wIndex, &value, 1, nullptr, kFeatureRequestTimeoutMs);
}

NTSTATUS SetVolume(DEVEXT* ext, bool input, USHORT value) {
    const FeatureIndexes f = featureOf(ext, input);
    if (f.volume == 255) return STATUS_NOT_SUPPORTED;
    const USHORT wIndex = static_cast<USHORT>(f.unit * 256 + ext->deviceInfo->ControlInterface);
    for (int c = 0; c < 2; ++c) {
        uint8_t current[2] = {};
        NTSTATUS st = SubmitControlRequest(ext, 0xA1, kClassGetCur, static_cast<USHORT>(0x0200 + f.volume + c), wIndex,
                                           current, 2, nullptr, kFeatureRequestTimeoutMs);
        if (!NT_SUCCESS(st)) return st;
    }
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    for (int c = 0; c < 2; ++c) {
        NTSTATUS st = SubmitControlRequest(ext, 0x21, kClassSetCur, static_cast<USHORT>(0x0200 + f.volume + c), wIndex,
                                           bytes, 2, nullptr, kFeatureRequestTimeoutMs);
        if (!NT_SUCCESS(st)) return st;
    }
    return STATUS_SUCCESS;
}

NTSTATUS ReadSetting(DEVEXT* ext, const char16_t* name, ULONG* value) {
    HANDLE key = nullptr;
    NTSTATUS st = openSettings(ext, false, &key);
    if (!NT_SUCCESS(st)) return st;
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    alignas(8) uint8_t buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + 8] = {};
    ULONG needed = 0;
    st = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, buffer, sizeof buffer, &needed);
    ZwClose(key);
    if (st == STATUS_BUFFER_OVERFLOW) st = STATUS_SUCCESS;  // longer than a DWORD: its first 4 bytes
    if (!NT_SUCCESS(st)) return st;
    const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    if (info->Type != REG_DWORD || info->DataLength < 4) return STATUS_OBJECT_TYPE_MISMATCH;
    std::memcpy(value, info->Data, 4);
    return STATUS_SUCCESS;
}

NTSTATUS WriteSetting(DEVEXT* ext, const char16_t* name, ULONG value) {
    HANDLE key = nullptr;
    NTSTATUS st = openSettings(ext, true, &key);
    if (!NT_SUCCESS(st)) return st;
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    st = ZwSetValueKey(key, &valueName, 0, REG_DWORD, &value, sizeof value);
    ZwClose(key);
    return st;
}

}  // namespace xh::driver
