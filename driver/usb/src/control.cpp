// Synchronous URBs, paced control requests, descriptors and strings.
#include <algorithm>
#include <cstring>

#include "driver/usb/descriptor_text.h"
#include "driver/usb/usb_device.h"

namespace xh::driver {

namespace {

// Bound on the vendor string's repeats for a new length, so a device that keeps changing its
// answer cannot hold the caller forever.
constexpr ULONG kVendorStringRepeats = 4;

// Blocks the calling thread, so it must not be reached at DISPATCH_LEVEL or from a completion
// routine.
void delayMs(LONGLONG ms) {
    LARGE_INTEGER t = relativeMs(ms);
    KeDelayExecutionThread(KernelMode, false, &t);
}

// The URB function of a class or vendor request by recipient; 0 for an unsupported type.
USHORT controlFunction(UCHAR bmRequestType) {
    // The sums below rely on the device, interface and endpoint functions having consecutive
    // codes. For example, 0x21 has class type 0x20 and recipient 1, which gives
    // URB_FUNCTION_CLASS_DEVICE + 1, the interface function. Recipients above 2 do not follow that
    // sequence and are refused first.
    const UCHAR recipient = bmRequestType & kRecipientMask;
    if (recipient > kRecipientEndpoint) return 0;
    switch (bmRequestType & kRequestTypeMask) {
    case kRequestTypeStandard:
        return static_cast<USHORT>(URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE + recipient);
    case kRequestTypeClass:
        return static_cast<USHORT>(URB_FUNCTION_CLASS_DEVICE + recipient);
    case kRequestTypeVendor:
        return static_cast<USHORT>(URB_FUNCTION_VENDOR_DEVICE + recipient);
    default:
        return 0;
    }
}

}  // namespace

void SetUrbSubmission(DEVEXT* ext, IRP* irp, URB* urb, IO_COMPLETION_ROUTINE routine, PVOID context) {
    // This is the location the driver below will read, so it has to be filled again before every
    // submission of a reused IRP. The completion routine is asked for on success, error and cancel
    // alike; a waiter that missed one of them would never wake.
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    s->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    USBD_AssignUrbToIoStackLocation(ext->usbdHandle, s, urb);
    IoSetCompletionRoutine(irp, routine, context, true, true, true);
}

// Allocates an IRP for this one submission and keeps DeviceMutex from before the allocation until
// the IRP is freed, so each return path after the lock has to unlock. The caller keeps ownership
// of the URB and can read its status and transfer length afterwards.
NTSTATUS SubmitUrbSynchronously(DEVEXT* ext, URB* urb, ULONG timeoutMs) {
    if (timeoutMs == 0) {
        LockDevice(ext);
    } else if (!LockDevice(ext, timeoutMs)) {
        return STATUS_DEVICE_BUSY;
    }
    DEVICE_OBJECT* pdo = ext->physicalDevice;
    IRP* irp = IoAllocateIrp(pdo->StackSize, false);
    if (!irp) {
        UnlockDevice(ext);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, false);
    SetUrbSubmission(ext, irp, urb, IoSignalEventCompletion, &done);
    // Preset so that a driver which completes the IRP without setting a status does not make the
    // request look successful.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    NTSTATUS st = IoCallDriver(pdo, irp);
    if (st == STATUS_PENDING) {
        // The event is waited for only when the call returned pending; otherwise the request is
        // already complete and its status can be read at once.
        LARGE_INTEGER limit = relativeMs(timeoutMs);
        if (KeWaitForSingleObject(&done, Executive, KernelMode, false, timeoutMs ? &limit : nullptr) ==
            STATUS_TIMEOUT) {
            // Cancelling only asks for completion. The second wait, without limit, is needed
            // because the bus driver may still use the IRP, the URB and the event on this stack
            // until the completion routine has run. The result is a time-out even if the request
            // happened to succeed in between.
            IoCancelIrp(irp);
            KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
            IoFreeIrp(irp);
            UnlockDevice(ext);
            return STATUS_IO_TIMEOUT;
        }
    }
    st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    UnlockDevice(ext);
    return st;
}

// Sends the request in a loop with one URB, rebuilt for every attempt. An ordinary failure is
// repeated once, after the first attempt only, while babble may use up all the attempts. With 3
// attempts allowed, two ordinary failures end the loop, but two babbles still leave a third try.
NTSTATUS SubmitControlRequest(DEVEXT* ext, UCHAR bmRequestType, UCHAR bRequest, USHORT wValue, USHORT wIndex,
                              void* buffer, ULONG length, ULONG* transferred, ULONG timeoutMs) {
    if (transferred) *transferred = 0;
    const USHORT function = controlFunction(bmRequestType);
    if (!function) return STATUS_INVALID_PARAMETER;
    const UCHAR type = bmRequestType & kRequestTypeMask;
    // The quirks can bar class or vendor requests for a device; these then fail before a URB is
    // allocated or anything is sent.
    if ((type == kRequestTypeClass && !ext->quirks.classRequestsAllowed) ||
        (type == kRequestTypeVendor && !ext->quirks.vendorRequestsAllowed))
        return STATUS_UNSUCCESSFUL;

    URB* urb = nullptr;
    NTSTATUS st = USBD_UrbAllocate(ext->usbdHandle, &urb);
    if (!NT_SUCCESS(st)) return st;
    const bool in = (bmRequestType & kRequestIn) != 0;
    // A quirk value of 0 still gives one attempt.
    const ULONG attempts = std::max<ULONG>(ext->quirks.requestAttempts, 1);
    bool resendAfterBabble = false;
    for (ULONG attempt = 0;; ++attempt) {
        // A standard request is always built as clear-feature: `bRequest`, `buffer` and `length`
        // are not used, and the transferred count stays 0.
        if (type == kRequestTypeStandard) {
            UsbBuildFeatureRequest(urb, function, wValue, wIndex, nullptr);
        } else {
            // The bus driver replaces the URB's transfer length with the count it moved, so
            // building again restores the full `length`. Short transfers are allowed on reads
            // because a device may answer with less than was asked.
            UsbBuildVendorRequest(urb, function, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                                  in ? (USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK) : 0, 0, bRequest, wValue,
                                  wIndex, buffer, nullptr, length, nullptr);
        }
        // Pacing: at least 10 ms from the start of the device's previous request.
        if (ext->lastControlRequestTime) {
            // A positive due time is absolute for the kernel: 10 ms x 10000 is 100000 units of 100
            // ns after the last start. A stored time of 0 means that no request was made yet, so
            // nothing is waited for.
            LARGE_INTEGER due = largeInteger(ext->lastControlRequestTime + kControlRequestSpacingMs * 10000);
            if (due.QuadPart > systemTime()) KeDelayExecutionThread(KernelMode, false, &due);
        }
        ext->lastControlRequestTime = systemTime();
        // A first time-out of 0 in the quirks makes the first attempt wait without limit, both for
        // the mutex and for the device.
        const ULONG limit = attempt == 0 ? ext->quirks.firstRequestTimeoutMs : timeoutMs;
        st = SubmitUrbSynchronously(ext, urb, limit);
        if (NT_SUCCESS(st)) {
            if (resendAfterBabble) {
                // A babbling device answers the repeat once more after a pause.
                resendAfterBabble = false;
                delayMs(kBabbleRetryDelayMs);
                continue;
            }
            // On success the URB holds the number of bytes really moved, which can be below
            // `length`.
            if (transferred)
                *transferred = type == kRequestTypeStandard ? 0 : urb->UrbControlVendorClassRequest.TransferBufferLength;
            break;
        }
        const USBD_STATUS usbd = urb->UrbHeader.Status;
        if (usbd == USBD_STATUS_STALL_PID) break;  // the device refused: no retry, not an error
        // When the mutex was not had, the request never reached the device, so it does not count
        // as a device error.
        if (st != STATUS_DEVICE_BUSY) CountControlRequestError(ext);
        if (st == STATUS_NO_SUCH_DEVICE || st == STATUS_DEVICE_DOES_NOT_EXIST) break;
        const bool last = attempt + 1 >= attempts;
        if (usbd == USBD_STATUS_BABBLE_DETECTED) {
            if (last) {
                // Babble means the device sent more than was asked for. GetVendorString relies on
                // this status to ask again with another length.
                st = STATUS_BUFFER_TOO_SMALL;
                break;
            }
            delayMs(kBabbleRetryDelayMs);
            resendAfterBabble = true;
            continue;
        }
        if (attempt == 0 && !last) continue;
        break;
    }
    USBD_UrbFree(ext->usbdHandle, urb);
    return st;
}

// Reads with a small first size and repeats with the size the device reports. A configuration
// whose bytes 2 and 3 are E4 00 reports 228, more than the 9 bytes first asked for, so a second
// read asks for 228. Each repeat needs a larger size than the one before, which ends the loop. On
// success the caller owns the buffer and frees it with kPoolTag.
NTSTATUS GetDescriptor(DEVEXT* ext, UCHAR type, UCHAR index, USHORT languageId, void** out, ULONG* outLength) {
    *out = nullptr;
    *outLength = 0;
    ULONG size = type == USB_DEVICE_DESCRIPTOR_TYPE ? sizeof(USB_DEVICE_DESCRIPTOR)
                 : type == USB_CONFIGURATION_DESCRIPTOR_TYPE ? sizeof(USB_CONFIGURATION_DESCRIPTOR)
                                                             : 4;
    URB* urb = nullptr;
    NTSTATUS st = USBD_UrbAllocate(ext->usbdHandle, &urb);
    if (!NT_SUCCESS(st)) return st;
    for (;;) {
        auto* buffer = static_cast<uint8_t*>(ExAllocatePoolZero(NonPagedPoolNx, size, kPoolTag));
        if (!buffer) {
            st = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), type, index, languageId, buffer,
                                     nullptr, size, nullptr);
        st = SubmitUrbSynchronously(ext, urb, kDescriptorTimeoutMs);
        const ULONG got = urb->UrbControlDescriptorRequest.TransferBufferLength;
        ULONG reported = 0;
        if (NT_SUCCESS(st) && got >= 2) {
            // A configuration gives its whole length, with the interface and endpoint descriptors,
            // in the word at byte 2; its byte 0 covers the header alone. Other types use byte 0.
            reported = type == USB_CONFIGURATION_DESCRIPTOR_TYPE && got >= 4
                           ? static_cast<ULONG>(buffer[2] | (buffer[3] << 8))
                           : buffer[0];
        }
        // Fewer than two bytes hold no length and type, so a successful but nearly empty answer is
        // turned into a failure.
        if (!NT_SUCCESS(st) || got < 2) {
            ExFreePoolWithTag(buffer, kPoolTag);
            if (NT_SUCCESS(st)) st = STATUS_UNSUCCESSFUL;
            break;
        }
        if (reported > size) {
            // The device has more than was asked for: ask again with its size.
            ExFreePoolWithTag(buffer, kPoolTag);
            size = reported;
            continue;
        }
        *out = buffer;
        *outLength = std::min(got, size);
        break;
    }
    USBD_UrbFree(ext->usbdHandle, urb);
    return st;
}

NTSTATUS ReadDeviceDescriptor(DEVEXT* ext) {
    // Read once and then kept; later calls succeed without asking the device.
    if (ext->deviceDescriptor) return STATUS_SUCCESS;
    void* d = nullptr;
    ULONG n = 0;
    NTSTATUS st = GetDescriptor(ext, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, &d, &n);
    if (!NT_SUCCESS(st)) return st;
    if (n < sizeof(USB_DEVICE_DESCRIPTOR)) {
        ExFreePoolWithTag(d, kPoolTag);
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    ext->deviceDescriptor = static_cast<USB_DEVICE_DESCRIPTOR*>(d);
    return STATUS_SUCCESS;
}

NTSTATUS ReadConfigurationDescriptor(DEVEXT* ext, UCHAR index) {
    void* d = nullptr;
    ULONG n = 0;
    NTSTATUS st = GetDescriptor(ext, USB_CONFIGURATION_DESCRIPTOR_TYPE, index, 0, &d, &n);
    if (!NT_SUCCESS(st)) return st;
    auto* cd = static_cast<USB_CONFIGURATION_DESCRIPTOR*>(d);
    // The total length must lie within the received bytes, since code that walks the descriptors
    // goes by it.
    if (n < sizeof(USB_CONFIGURATION_DESCRIPTOR) || cd->wTotalLength > n) {
        ExFreePoolWithTag(d, kPoolTag);
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // The old descriptor is freed only after the new one passed its checks, so a failed read
    // leaves it in place. Pointers into the old one are invalid from here on.
    if (ext->configDescriptor) ExFreePoolWithTag(ext->configDescriptor, kPoolTag);
    ext->configDescriptor = cd;
    return STATUS_SUCCESS;
}

NTSTATUS GetStringDescriptor(DEVEXT* ext, UCHAR index, USHORT languageId, UNICODE_STRING* text) {
    *text = {};
    void* langs = nullptr;
    ULONG n = 0;
    NTSTATUS st = GetDescriptor(ext, USB_STRING_DESCRIPTOR_TYPE, 0, 0, &langs, &n);
    if (!NT_SUCCESS(st)) return st;
    USHORT first = 0;
    const bool listed = LanguageListed(static_cast<const uint8_t*>(langs), n, languageId, &first);
    ExFreePoolWithTag(langs, kPoolTag);
    // With an empty list the asked language is kept and tried anyway.
    if (!listed && first) languageId = first;

    void* d = nullptr;
    st = GetDescriptor(ext, USB_STRING_DESCRIPTOR_TYPE, index, languageId, &d, &n);
    if (!NT_SUCCESS(st)) return st;
    const auto* s = static_cast<const uint8_t*>(d);
    // Two bytes of header and at least one whole character make 4, so a length of 3 or less holds
    // no text.
    const ULONG length = std::min<ULONG>(s[0], n);
    if (length <= 3) {
        ExFreePoolWithTag(d, kPoolTag);
        return STATUS_NO_DATA_DETECTED;
    }
    char16_t chars16[128];
    // 128 is enough for the longest string: byte 0 is at most 255, which gives (255 - 2) / 2 = 126
    // characters and the zero.
    const size_t take = DecodeDescriptorText(s, n, chars16, 128);
    ExFreePoolWithTag(d, kPoolTag);
    return AllocString(text, chars16, take);
}

NTSTATUS GetVendorString(DEVEXT* ext, UCHAR bmRequestType, UCHAR bRequest, USHORT wValue, USHORT wIndex,
                         char16_t* text, ULONG capacity) {
    if (capacity == 0) return STATUS_INVALID_PARAMETER;
    // From here on, a failure leaves the caller an empty string.
    text[0] = 0;
    uint8_t buffer[256];
    ULONG size = sizeof buffer;
    bool repeatedShort = false;
    ULONG repeats = 0;
    for (;;) {
        // Cleared each time, so that a first byte left by an earlier answer is not taken for the
        // length of this one.
        std::memset(buffer, 0, sizeof buffer);
        ULONG got = 0;
        NTSTATUS st = SubmitControlRequest(ext, bmRequestType, bRequest, wValue, wIndex, buffer, size, &got,
                                           kVendorStringTimeoutMs);
        if (st == STATUS_BUFFER_TOO_SMALL) {
            // Ask again with the length the device gave in the first byte; without a usable
            // one, or when the device keeps growing its answer, give up.
            if (buffer[0] < 2 || ++repeats > kVendorStringRepeats) return st;
            // Byte 0 is at most 255, so the new size always fits the 256-byte buffer.
            size = buffer[0];
            delayMs(kRepeatDelayMs);
            continue;
        }
        if (!NT_SUCCESS(st)) return st;
        const ULONG length = buffer[0];
        // Possible only after a babble has reduced the size: asked for 34 bytes, the device may
        // now announce 40, and the next request asks for 40. These repeats share their limit with
        // those after babble.
        if (length > size) {
            if (++repeats > kVendorStringRepeats) return STATUS_INVALID_BUFFER_SIZE;
            size = std::min<ULONG>(length, sizeof buffer);
            delayMs(kRepeatDelayMs);
            continue;
        }
        if (length <= 1) {
            // An empty answer is repeated once in the whole call; a second one is an error.
            if (repeatedShort) return STATUS_INVALID_BUFFER_SIZE;
            repeatedShort = true;
            delayMs(kRepeatDelayMs);
            continue;
        }
        DecodeDescriptorText(buffer, got, text, capacity);
        return STATUS_SUCCESS;
    }
}

}  // namespace xh::driver
