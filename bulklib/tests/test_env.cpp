// Every run of the library's tests: a registry of its own (off Windows) and intervals a tenth
// of the product's, so observation steps come every 50 ms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "threads.h"
#include "xhplat/com.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
#if !defined(_WIN32)
        scratch_ = std::filesystem::temp_directory_path() / ("xhbulk-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch_);
        ::setenv("XH_REGISTRY_ROOT", (scratch_ / "registry").c_str(), 1);
#endif
        xh::bulk::SetIntervalDivisor(10);
    }
    void TearDown() override {
#if !defined(_WIN32)
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
#endif
    }

private:
    std::filesystem::path scratch_;
};

[[maybe_unused]] auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace
