#include "test_support.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace xhplat_test {

namespace {

unsigned Pid() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned>(::getpid());
#endif
}

std::string MakeScratch() {
    // Children started by a test use their parent's folder (and registry store).
    if (const char* inherited = std::getenv("XH_TEST_SCRATCH")) return inherited;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("xhplat-test-" + std::to_string(Pid()));
    std::filesystem::create_directories(dir);
    const std::string s = dir.string();
#if defined(_WIN32)
    SetEnvironmentVariableA("XH_TEST_SCRATCH", s.c_str());
    _putenv_s("XH_TEST_SCRATCH", s.c_str());
#else
    ::setenv("XH_TEST_SCRATCH", s.c_str(), 1);
    ::setenv("XH_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
    ::setenv("XH_SYNC_NAMESPACE", ("/xhplat-test-" + std::to_string(Pid())).c_str(), 1);
#endif
    return s;
}

class ScratchEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (std::getenv("XH_TEST_CHILD")) return;
        std::error_code ec;
        std::filesystem::remove_all(ScratchDir(), ec);
#if !defined(_WIN32)
        ::shm_unlink(std::getenv("XH_SYNC_NAMESPACE"));
#endif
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
    return u"Software\\XhPlatTest\\" + xhplat::Utf8ToUtf16(std::to_string(Pid())) + u"-" +
           xhplat::Utf8ToUtf16(name);
}

}  // namespace xhplat_test
