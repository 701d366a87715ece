#pragma once

#include "xhfakes/fakes.h"

namespace xhln4_test {

// The fake bulk library's script (add-referenced), or null.
xh::fakes::IFakeUsbBulkHub* BulkHub();

// Removes and restores the in-process server registration of a class, for the cases
// without the library or the service.
void Unregister(const xh::ids::GuidValue& clsid);
void RestoreServers();

}  // namespace xhln4_test
