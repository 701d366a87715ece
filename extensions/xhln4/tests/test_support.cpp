#include "test_support.h"

#include <gtest/gtest.h>

namespace xhln4_test {

xh::fakes::IFakeUsbBulkHub* BulkHub() {
    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    xhplat::CreateInstance(xh::fakes::kCLSID_FakeUsbBulkHub, nullptr, xh::fakes::kIID_IFakeUsbBulkHub,
                           reinterpret_cast<void**>(&hub));
    return hub;
}

void Unregister(const xh::ids::GuidValue& clsid) {
    ASSERT_EQ(xhplat::UnregisterInprocServer(xhplat::ToGuid(clsid)), S_OK);
}

void RestoreServers() {
    ASSERT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
}

}  // namespace xhln4_test
