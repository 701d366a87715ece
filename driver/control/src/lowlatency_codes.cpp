// The low-latency client's codes: buffer mapping and unmapping, start and stop of streaming.
// Only the claiming handle may map, start and stop, and only the mapping handle may unmap.
#include "driver/control/lowlatency_codes.h"

#include "driver/stream/engine.h"

namespace xh::driver {

bool HandleLowLatencyControl(DEVEXT* ext, IRP* irp, ULONG_PTR* information, NTSTATUS* status) {
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = s->Parameters.DeviceIoControl.IoControlCode;
    FILE_OBJECT* file = s->FileObject;
    *information = 0;
    switch (code) {
    case zkusb::IOCTL_ZKUSB_MAP_BUFFERS:
        *status = file == ext->lowLatencyOwner ? MapClientBuffers(ext, irp, information) : STATUS_ACCESS_DENIED;
        return true;
    case zkusb::IOCTL_ZKUSB_UNMAP_BUFFERS:
        *status = ext->mappingOwner && file != ext->mappingOwner ? STATUS_ACCESS_DENIED : UnmapClientBuffers(ext);
        return true;
    case zkusb::IOCTL_ZKUSB_START_STREAMING:
        *status = file == ext->lowLatencyOwner ? StartStreaming(ext) : STATUS_ACCESS_DENIED;
        return true;
    case zkusb::IOCTL_ZKUSB_STOP_STREAMING:
        *status = file == ext->lowLatencyOwner ? StopStreaming(ext) : STATUS_ACCESS_DENIED;
        return true;
    default:
        return false;
    }
}

}  // namespace xh::driver
