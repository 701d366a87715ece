#pragma once

#include <cstdint>
#include <vector>

#include "xhfakes/fakes.h"

namespace qewt_test {

// The fake bulk library's script (add-referenced).
xh::fakes::IFakeUsbBulkHub* BulkHub();

// A listed device of `productId`; `plyx` marks the one the low-latency driver serves.
xh::client::UsbBulkDeviceRecord Record(uint16_t productId, bool plyx);

// Every block the fake ports accepted, in order.
std::vector<std::vector<uint8_t>> Sent(xh::fakes::IFakeUsbBulkHub* hub);

}  // namespace qewt_test
