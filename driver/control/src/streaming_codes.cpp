// Dispatch of the streaming, list, clock-source and port codes to their handlers.
#include "driver/control/handlers.h"
#include "driver/control/lowlatency_codes.h"
#include "driver/control/port_codes.h"

namespace xh::driver {

NTSTATUS HandleStreamingControl(DEVEXT* ext, IRP* irp, ULONG_PTR* information) {
    if (IsPortCode(IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode))
        return HandlePortCode(ext, irp, information);
    *information = 0;
    if (NTSTATUS st; HandleLowLatencyControl(ext, irp, information, &st)) return st;
    if (NTSTATUS st; HandleConfigurationCode(ext, irp, information, &st)) return st;
    return STATUS_NOT_IMPLEMENTED;
}

}  // namespace xh::driver
