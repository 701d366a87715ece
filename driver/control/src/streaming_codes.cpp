// Placeholder for the handlers of the streaming, list, clock-source and port codes.
#include "driver/control/handlers.h"

namespace xh::driver {

NTSTATUS HandleStreamingControl(DEVEXT*, IRP*, ULONG_PTR* information) {
    *information = 0;
    return STATUS_NOT_IMPLEMENTED;
}

}  // namespace xh::driver
