// Test helpers over the fake servers (their environment is the fakes' own test environment).

#include <gtest/gtest.h>

#include "qewt_test_support.h"
#include "xhfakes/fakes.h"

namespace qewt_test {

xh::fakes::IFakeUsbBulkHub* BulkHub() {
    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    xhplat::CreateInstance(xh::fakes::kCLSID_FakeUsbBulkHub, nullptr, xh::fakes::kIID_IFakeUsbBulkHub,
                           reinterpret_cast<void**>(&hub));
    return hub;
}

// Everything but the product id comes from MakeDeviceRecord, so a test can vary the id and the
// PLYX flag independently.
xh::client::UsbBulkDeviceRecord Record(uint16_t productId, bool plyx) {
    xh::client::UsbBulkDeviceRecord record = xh::fakes::MakeDeviceRecord(plyx);
    record.ProductId = productId;
    return record;
}

std::vector<std::vector<uint8_t>> Sent(xh::fakes::IFakeUsbBulkHub* hub) {
    std::vector<std::vector<uint8_t>> blocks;
    hub->Flush();
    for (uint32_t i = 0; i < hub->SentCount(); ++i) {
        uint32_t length = 0, mode = 0;
        // The first call passes no buffer and only learns the length; the second fills a block of
        // exactly that size. A 512-byte transfer thus takes two calls with the same index.
        hub->GetSent(i, nullptr, 0, &length, &mode);
        std::vector<uint8_t> block(length);
        hub->GetSent(i, block.data(), length, &length, &mode);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace qewt_test
