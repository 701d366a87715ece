// For test programs: a registry store of the program's own, so that what the tests write
// never reaches the user's, and the setting of environment variables that children inherit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "xhplat/thread.h"

namespace xhplat_testing {

// Sets a variable of this process's environment, which the children it starts inherit; an
// empty value removes it.
inline void SetEnv(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());  // also the process environment; empty removes it
#else
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
#endif
}

// Makes `folder` (mode 0700) the private folder of this process's named objects and of its
// children's: sync segment, locks, counters and sockets never meet a running program's.
inline void UsePrivateFolder(const std::filesystem::path& folder) {
#if defined(_WIN32)
    (void)folder;  // Windows' named objects are the system's
#else
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    SetEnv("XDG_RUNTIME_DIR", folder.string());
#endif
}

// The folder "<name>-<process id>" under the temporary folder (made by whoever first writes
// there), removed with the object. Off Windows its "registry" holds the store (XH_REGISTRY_ROOT
// of this process and its children); on Windows, and under Wine, the registry stays the
// machine's or the prefix's.
class ScratchRegistry {
public:
    explicit ScratchRegistry(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  (name + "-" + std::to_string(xhplat::CurrentProcessId()))) {
#if !defined(_WIN32)
        SetEnv("XH_REGISTRY_ROOT", (folder_ / "registry").string());
#endif
    }
    ~ScratchRegistry() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace xhplat_testing
