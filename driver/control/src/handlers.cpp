// The private control codes: device information and the interface version are served here;
// the streaming, list and port codes reach their handlers through HandleStreamingControl.
#include "driver/control/handlers.h"

#include <algorithm>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/midi/transport.h"

namespace xh::driver {

namespace {

using namespace zkusb;

// Codes whose handlers live with the configuration, streaming and port code.
bool servedElsewhere(ULONG code) {
    switch (code) {
    case IOCTL_ZKUSB_SET_STREAM_PARAMS:
    case IOCTL_ZKUSB_SET_SAMPLE_RATE:
    case IOCTL_ZKUSB_START_STREAMING:
    case IOCTL_ZKUSB_STOP_STREAMING:
    case IOCTL_ZKUSB_MAP_BUFFERS:
    case IOCTL_ZKUSB_UNMAP_BUFFERS:
    case IOCTL_ZKUSB_RESET:
    case IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE:
    case IOCTL_ZKUSB_GET_LATENCY_TABLE:
    case IOCTL_ZKUSB_CLAIM_PLYX:
    case IOCTL_ZKUSB_GET_CHANNEL_LIST:
    case IOCTL_ZKUSB_GET_CLOCK_SOURCES:
    case IOCTL_ZKUSB_SELECT_CLOCK_SOURCE:
    case IOCTL_ZKUSB_OPEN_PORT:
    case IOCTL_ZKUSB_CLOSE_PORT:
    case IOCTL_ZKUSB_READ_PORT:
    case IOCTL_ZKUSB_WRITE_PORT:
    case IOCTL_ZKUSB_SET_FORMAT_MODE:
    case IOCTL_ZKUSB_GET_STATUS:
    case IOCTL_ZKUSB_READ_DEVICE_VALUE:
        return true;
    default:
        return false;
    }
}

}  // namespace

NTSTATUS GetDeviceInformation(DEVEXT* ext, void* output, ULONG outputLength, ULONG_PTR* information) {
    *information = 0;
    if (outputLength < kDeviceInfoSizeV1 || !output) return STATUS_BUFFER_TOO_SMALL;
    ZKUSB_DEVICE_INFO out{};
    // The live part is read without the lock, whole: never half of a configuration's rewrite.
    ReadPublishedRecord(ext, &out);
    if (!LockDevice(ext, kDeviceInfoMutexWaitMs)) {
        // No data without the lock: a time-out is a failure, not a success with nothing.
        return STATUS_IO_TIMEOUT;
    }
    ULONG size = kDeviceInfoSizeV1;
    if (outputLength >= kDeviceInfoSizeV2) {
        if (const MidiTransport* m = ext->midi) {
            out.MidiInPorts = m->midiInPorts;
            out.MidiOutPorts = m->midiOutPorts;
            out.BulkInPorts = m->bulkInPorts;
            out.BulkOutPorts = m->bulkOutPorts;
        }
        const size_t chars = std::min<size_t>(ext->serialString.Length / sizeof(WCHAR), 127);
        if (chars) std::memcpy(out.SerialNumber, ext->serialString.Buffer, chars * sizeof(WCHAR));
        out.ClockSourceCount = std::max<ULONG>(ext->clockSourceCount, 1);
        out.CurrentClockSource = ext->currentClockSource;
        size = kDeviceInfoSizeV2;
    }
    if (outputLength >= kDeviceInfoSizeV3) {
        out.InTableLatency = ext->latencyParts[2];
        out.InTransferLatency = ext->latencyParts[3];
        out.OutTableLatency = ext->latencyParts[7];
        out.OutTransferLatency = ext->latencyParts[8];
        out.FormatCapability = ext->formatCapability;
        out.FormatMode = ext->currentFormatMode;
        size = kDeviceInfoSizeV3;
    }
    UnlockDevice(ext);
    std::memcpy(output, &out, size);
    *information = size;
    return STATUS_SUCCESS;
}

NTSTATUS HandleControlCode(DEVEXT* ext, IRP* irp, ULONG_PTR* information) {
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = s->Parameters.DeviceIoControl.IoControlCode;
    const ULONG outLength = s->Parameters.DeviceIoControl.OutputBufferLength;
    void* buffer = irp->AssociatedIrp.SystemBuffer;
    *information = 0;
    switch (code) {
    case IOCTL_ZKUSB_GET_DEVICE_INFO:
        return GetDeviceInformation(ext, buffer, outLength, information);
    case IOCTL_ZKUSB_GET_INTERFACE_VERSION: {
        if (outLength < 4 || !buffer) return STATUS_BUFFER_TOO_SMALL;
        const ULONG version = kInterfaceVersion;
        std::memcpy(buffer, &version, 4);
        *information = 4;
        return STATUS_SUCCESS;
    }
    default:
        // No program sends any other code: refuse it rather than report a success.
        if (!servedElsewhere(code)) return STATUS_INVALID_DEVICE_REQUEST;
        return HandleStreamingControl(ext, irp, information);
    }
}

}  // namespace xh::driver
