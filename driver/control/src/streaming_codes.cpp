// Placeholder for the handlers of the streaming, list, clock-source and port codes.
#include "driver/control/handlers.h"

namespace xh::driver {

NTSTATUS HandleStreamingControl(DEVEXT* ext, IRP* irp, ULONG_PTR* information) {
    *information = 0;
    if (NTSTATUS st; HandleConfigurationCode(ext, irp, information, &st)) return st;
    return STATUS_NOT_IMPLEMENTED;
}

}  // namespace xh::driver
