// Every run of the library's tests: a registry of its own (off Windows) and intervals a tenth
// of the product's, so observation steps come every 50 ms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "threads.h"
#include "xhplat/com.h"
#include "xhplat/testing/scratch_registry.h"

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        scratch_.emplace("xhbulk-test");
        xh::bulk::SetIntervalDivisor(10);
    }
    void TearDown() override { scratch_.reset(); }

private:
    std::optional<xhplat_testing::ScratchRegistry> scratch_;
};

[[maybe_unused]] auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace
