// Command-line helpers of the offline tools: whole-text number parsing and the two ways a
// tool ends early (a run that failed, exit 2; a command line it cannot take, exit 64). Both
// print the message and the usage on standard error.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace xh::tool {

// True when the whole text is one number of T.
template <typename T>
bool ParseNumber(std::string_view s, T& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

inline constexpr int kExitFailed = 2;
inline constexpr int kExitUsage = 64;

struct Reporter {
    const char* name;
    const char* usage;

    int fail(const std::string& message) const { return report(message, kExitFailed); }
    int badUsage(const std::string& message) const { return report(message, kExitUsage); }
    int help() const {
        std::fputs(usage, stdout);
        return 0;
    }

private:
    int report(const std::string& message, int code) const {
        std::fprintf(stderr, "%s: %s\n%s", name, message.c_str(), usage);
        return code;
    }
};

}  // namespace xh::tool
