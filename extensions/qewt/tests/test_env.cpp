// A registry of the run's own with the fake servers registered, for every test of the binary.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "qewt_test_support.h"
#include "xhfakes/fakes.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

class FakeServers : public ::testing::Environment {
public:
    void SetUp() override {
#if !defined(_WIN32)
        scratch_ = std::filesystem::temp_directory_path() / ("qewt-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch_);
        ::setenv("XH_REGISTRY_ROOT", (scratch_ / "registry").c_str(), 1);
#endif
        ASSERT_TRUE(SUCCEEDED(xhplat::ComInitialize()));
        ASSERT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
    }
    void TearDown() override {
        xhplat::ComUninitialize();
#if !defined(_WIN32)
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
#endif
    }

private:
    std::filesystem::path scratch_;
};

[[maybe_unused]] auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new FakeServers);

}  // namespace

namespace qewt_test {

xh::fakes::IFakeUsbBulkHub* BulkHub() {
    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    xhplat::CreateInstance(xh::fakes::kCLSID_FakeUsbBulkHub, nullptr, xh::fakes::kIID_IFakeUsbBulkHub,
                           reinterpret_cast<void**>(&hub));
    return hub;
}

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
        hub->GetSent(i, nullptr, 0, &length, &mode);
        std::vector<uint8_t> block(length);
        hub->GetSent(i, block.data(), length, &length, &mode);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace qewt_test
