/*
 * Brings up what the tests share once, before the first of them, and takes it down in reverse
 * order after the last.
 */
#include "fake_test_support.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "xhplat/testing/scratch_registry.h"

namespace {

class FakeServers : public ::testing::Environment {
public:
    void SetUp() override {
        // A registry of this run's own, so registrations never reach the user's.
        scratch_.emplace("xhfakes-test");
        ASSERT_TRUE(SUCCEEDED(xhplat::ComInitialize()));
        ASSERT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
    }
    void TearDown() override {
        xhplat::ComUninitialize();
        scratch_.reset();
    }

private:
    std::optional<xhplat_testing::ScratchRegistry> scratch_;
};

// GoogleTest owns and deletes the environment; this initializer registers it during static
// initialization.
[[maybe_unused]] auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new FakeServers);

}  // namespace
