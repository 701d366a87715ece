// The configuration, alternate settings and streaming pipes.
#include <algorithm>
#include <cstring>

#include "driver/usb/usb_device.h"

namespace xh::driver {

namespace {

constexpr ULONG kMaxInterfaceNumbers = 256;
constexpr ULONG kSelectInterfaceTries = 2;
constexpr LONGLONG kSelectRetryDelayMs = 100;

// A pool copy of the interface information the bus returned.
USBD_INTERFACE_INFORMATION* copyInterface(const USBD_INTERFACE_INFORMATION* info) {
    auto* copy = static_cast<USBD_INTERFACE_INFORMATION*>(ExAllocatePoolWithTag(NonPagedPoolNx, info->Length, kPoolTag));
    if (copy) std::memcpy(copy, info, info->Length);
    return copy;
}

void freeInterfaces(DEVEXT* ext) {
    if (!ext->interfaces) return;
    for (ULONG i = 0; i < ext->interfaceCount; ++i)
        if (ext->interfaces[i]) ExFreePoolWithTag(ext->interfaces[i], kPoolTag);
    ExFreePoolWithTag(ext->interfaces, kPoolTag);
    ext->interfaces = nullptr;
    ext->interfaceCount = 0;
}

// Bytes per (micro)frame of a high-bandwidth high-speed endpoint: bits 11-12 of wMaxPacketSize.
ULONG maxTransferSize(const DEVEXT* ext, const USBD_PIPE_INFORMATION& pipe) {
    return ULONG{pipe.MaximumPacketSize} * ext->packetsPerMs * ext->quirks.transactionsPerInterval * 8;
}

}  // namespace

NTSTATUS SelectConfiguration(DEVEXT* ext) {
    USB_CONFIGURATION_DESCRIPTOR* cd = ext->configDescriptor;
    if (!cd) return STATUS_DEVICE_NOT_READY;
    const ULONG wanted = cd->bNumInterfaces;
    auto* list = static_cast<USBD_INTERFACE_LIST_ENTRY*>(
        ExAllocatePoolZero(NonPagedPoolNx, sizeof(USBD_INTERFACE_LIST_ENTRY) * (wanted + 1), kPoolTag));
    if (!list) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG found = 0;
    ULONG highest = 0;
    for (ULONG number = 0; found < wanted; ++number) {
        if (number >= kMaxInterfaceNumbers) {
            ExFreePoolWithTag(list, kPoolTag);
            return STATUS_DEVICE_CONFIGURATION_ERROR;
        }
        USB_INTERFACE_DESCRIPTOR* d = USBD_ParseConfigurationDescriptorEx(cd, cd, static_cast<LONG>(number), 0, -1, -1, -1);
        if (!d) continue;
        list[found++].InterfaceDescriptor = d;
        highest = number;
    }
    URB* urb = nullptr;
    NTSTATUS st = USBD_SelectConfigUrbAllocateAndBuild(ext->usbdHandle, cd, list, &urb);
    if (NT_SUCCESS(st)) st = SubmitUrbSynchronously(ext, urb, kPipeRequestTimeoutMs);
    if (NT_SUCCESS(st)) {
        freeInterfaces(ext);
        const ULONG count = wanted ? highest + 1 : 0;
        ext->interfaces = static_cast<USBD_INTERFACE_INFORMATION**>(
            ExAllocatePoolZero(NonPagedPoolNx, sizeof(void*) * std::max<ULONG>(count, 1), kPoolTag));
        if (!ext->interfaces) {
            st = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            ext->interfaceCount = count;
            ext->configHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
            for (ULONG i = 0; i < found; ++i) {
                const USBD_INTERFACE_INFORMATION* info = list[i].Interface;
                if (!info || info->InterfaceNumber >= count) continue;
                ext->interfaces[info->InterfaceNumber] = copyInterface(info);
                if (!ext->interfaces[info->InterfaceNumber]) st = STATUS_INSUFFICIENT_RESOURCES;
            }
        }
    }
    if (urb) USBD_UrbFree(ext->usbdHandle, urb);
    ExFreePoolWithTag(list, kPoolTag);
    return st;
}

NTSTATUS SelectAlternateSetting(DEVEXT* ext, UCHAR interfaceNumber, UCHAR alternateSetting) {
    if (interfaceNumber >= ext->interfaceCount || !ext->interfaces[interfaceNumber])
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    USBD_INTERFACE_INFORMATION* current = ext->interfaces[interfaceNumber];
    if (ext->quirks.skipSameAltSetting && current->AlternateSetting == alternateSetting) return STATUS_SUCCESS;
    USB_CONFIGURATION_DESCRIPTOR* cd = ext->configDescriptor;
    USB_INTERFACE_DESCRIPTOR* d =
        cd ? USBD_ParseConfigurationDescriptorEx(cd, cd, interfaceNumber, alternateSetting, -1, -1, -1) : nullptr;
    if (!d) return STATUS_INVALID_PARAMETER;
    USBD_INTERFACE_LIST_ENTRY entry{d, nullptr};
    NTSTATUS st = STATUS_UNSUCCESSFUL;
    for (ULONG attempt = 0; attempt < kSelectInterfaceTries; ++attempt) {
        URB* urb = nullptr;
        st = USBD_SelectInterfaceUrbAllocateAndBuild(ext->usbdHandle, ext->configHandle, &entry, &urb);
        if (!NT_SUCCESS(st)) return st;
        st = SubmitUrbSynchronously(ext, urb, kPipeRequestTimeoutMs);
        // The bus refuses a setting it already has as an invalid parameter: that is success.
        if (st == STATUS_INVALID_PARAMETER && urb->UrbHeader.Status == USBD_STATUS_INVALID_PARAMETER)
            st = STATUS_SUCCESS;
        if (NT_SUCCESS(st)) {
            USBD_INTERFACE_INFORMATION* copy = copyInterface(&urb->UrbSelectInterface.Interface);
            USBD_UrbFree(ext->usbdHandle, urb);
            if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
            for (ULONG p = 0; p < copy->NumberOfPipes; ++p)
                copy->Pipes[p].MaximumTransferSize = maxTransferSize(ext, copy->Pipes[p]);
            ExFreePoolWithTag(ext->interfaces[interfaceNumber], kPoolTag);
            ext->interfaces[interfaceNumber] = copy;
            return STATUS_SUCCESS;
        }
        USBD_UrbFree(ext->usbdHandle, urb);
        LARGE_INTEGER t = relativeMs(kSelectRetryDelayMs);
        KeDelayExecutionThread(KernelMode, false, &t);
    }
    return st;
}

const USBD_PIPE_INFORMATION* FindPipe(const DEVEXT* ext, UCHAR interfaceNumber, UCHAR endpointAddress) {
    if (!endpointAddress || interfaceNumber >= ext->interfaceCount || !ext->interfaces[interfaceNumber]) return nullptr;
    const USBD_INTERFACE_INFORMATION* info = ext->interfaces[interfaceNumber];
    for (ULONG p = 0; p < info->NumberOfPipes; ++p)
        if (info->Pipes[p].EndpointAddress == endpointAddress) return &info->Pipes[p];
    return nullptr;
}

NTSTATUS LocateStreamingPipes(DEVEXT* ext, UCHAR feedbackEndpoint) {
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    NTSTATUS st = SelectAlternateSetting(ext, r.OutInterface, r.OutAltSetting);
    if (NT_SUCCESS(st)) st = SelectAlternateSetting(ext, r.InInterface, r.InAltSetting);
    if (!NT_SUCCESS(st)) {
        ext->errorFlags |= 1;
        return STATUS_UNSUCCESSFUL;
    }
    ext->errorFlags &= ~1u;
    auto handle = [](const USBD_PIPE_INFORMATION* p) { return p ? p->PipeHandle : nullptr; };
    ext->playbackPipe = handle(FindPipe(ext, r.OutInterface, r.OutEndpoint));
    ext->feedbackPipe = handle(FindPipe(ext, r.OutInterface, feedbackEndpoint));
    ext->capturePipe = handle(FindPipe(ext, r.InInterface, r.InEndpoint));
    return STATUS_SUCCESS;
}

void FreeUsbConfiguration(DEVEXT* ext) {
    freeInterfaces(ext);
    ext->configHandle = nullptr;
    ext->playbackPipe = ext->capturePipe = ext->feedbackPipe = nullptr;
    if (ext->configDescriptor) ExFreePoolWithTag(ext->configDescriptor, kPoolTag);
    if (ext->deviceDescriptor) ExFreePoolWithTag(ext->deviceDescriptor, kPoolTag);
    ext->configDescriptor = nullptr;
    ext->deviceDescriptor = nullptr;
}

}  // namespace xh::driver
