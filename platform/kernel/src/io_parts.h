// Internal: what the I/O manager's files share: the current manager, the storage in front of
// every device object and the originator's part of IRP completion.
#pragma once

#include "xhkernel/io.h"

namespace xh::km::iodetail {

inline IoManager& io() { return Machine::current().io(); }

// A device object and the state kept in front of its extension.
struct DeviceStorage {
    DEVICE_OBJECT device;
    ULONG powerState;
};

// The originator's part of completion: the output copied back (checked for a user-mode
// requestor), the buffer, the MDLs and the IRP freed, the event set.
void finishIrp(IRP* irp);

}  // namespace xh::km::iodetail
