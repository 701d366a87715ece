// Placeholder for the handlers of the streaming, list, clock-source and port codes.
#include "driver/control/handlers.h"
#include "driver/control/lowlatency_codes.h"

namespace xh::driver {

NTSTATUS HandleStreamingControl(DEVEXT* ext, IRP* irp, ULONG_PTR* information) {
    if (NTSTATUS st; HandleLowLatencyControl(ext, irp, information, &st)) return st;
    *information = 0;
    return STATUS_NOT_IMPLEMENTED;
}

}  // namespace xh::driver
