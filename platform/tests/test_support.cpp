#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "xhplat/testing/scratch_registry.h"
#include "xhplat/thread.h"

namespace xhplat_test {

namespace {

std::string MakeScratch() {
    // Children started by a test use their parent's folder (and registry store).
    if (const char* inherited = std::getenv("XH_TEST_SCRATCH")) return inherited;
    auto dir = std::filesystem::temp_directory_path() /
               ("xhplat-test-" + std::to_string(xhplat::CurrentProcessId()));
#if defined(_WIN32)
    std::filesystem::create_directories(dir);
#else
    // Made afresh with mode 0700: a folder of that name that someone else made first is not used.
    std::string pattern = dir.string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
#endif
    const std::string s = dir.string();
    xhplat_testing::SetEnv("XH_TEST_SCRATCH", s);
#if !defined(_WIN32)
    xhplat_testing::SetEnv("XH_REGISTRY_ROOT", (dir / "registry").string());
    // The sync segment, instance locks and counters of this run in a private folder of its own.
    xhplat_testing::UsePrivateFolder(dir / "run");
    xhplat_testing::SetEnv("XH_SYNC_NAMESPACE", "/xhplat-test-" + std::to_string(xhplat::CurrentProcessId()));
#endif
    return s;
}

class ScratchEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (std::getenv("XH_TEST_CHILD")) return;
        std::error_code ec;
        std::filesystem::remove_all(ScratchDir(), ec);
    }
};

[[maybe_unused]] auto* gEnvironment =
    ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

std::string ScratchDir() {
    static const std::string dir = MakeScratch();
    return dir;
}

// Made before main so that every child inherits the settings.
[[maybe_unused]] const std::string gScratch = ScratchDir();

std::u16string TestKeyPath(const char* name) {
    return u"Software\\XhPlatTest\\" + xhplat::Utf8ToUtf16(std::to_string(xhplat::CurrentProcessId())) + u"-" +
           xhplat::Utf8ToUtf16(name);
}

}  // namespace xhplat_test
