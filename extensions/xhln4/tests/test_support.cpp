#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace xhln4_test {

namespace {

class FakeServers : public ::testing::Environment {
public:
    void SetUp() override {
#if !defined(_WIN32)
        // A registry of this run's own, so registrations never reach the user's.
        scratch_ = std::filesystem::temp_directory_path() / ("xhln4-test-" + std::to_string(::getpid()));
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
