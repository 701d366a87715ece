// Command-line helpers of the programs: whole-text number parsing, the answer to --help (the
// usage on standard output, exit 0) and the two ways a program ends early (a run that failed,
// exit 2; a command line it cannot take, exit 64), both with the message and the usage on
// standard error.
#pragma once

#include <charconv>
#include <cstdio>
#include <optional>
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

// The two spellings that ask for the usage.
inline bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

struct Reporter {
    const char* name;
    const char* usage;

    int fail(const std::string& message) const { return report(message, kExitFailed); }
    int badUsage(const std::string& message) const { return report(message, kExitUsage); }
    int help() const {
        std::fputs(usage, stdout);
        std::fflush(stdout);
        return 0;
    }

    // The first look at a command line: --help (or -h) anywhere is answered before any other
    // argument is looked at. Returns the exit code when the program is to end here. argc may
    // be 0 (a Windows process started with an empty command line).
    std::optional<int> takeHelp(int argc, const char* const* argv) const {
        for (int i = 1; i < argc; ++i)
            if (IsHelp(argv[i])) return help();
        return std::nullopt;
    }

    // The same for a program whose arguments are words and values, never options: any other
    // argument starting with '-' is refused.
    std::optional<int> takeNoOptions(int argc, const char* const* argv) const {
        if (const auto code = takeHelp(argc, argv)) return code;
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] == '-') return badUsage(std::string("unknown option ") + argv[i]);
        return std::nullopt;
    }

    // The same for a program that takes no arguments at all.
    std::optional<int> takeNoArguments(int argc, const char* const* argv) const {
        if (const auto code = takeNoOptions(argc, argv)) return code;
        if (argc > 1) return badUsage(std::string("unexpected argument ") + argv[1]);
        return std::nullopt;
    }

private:
    int report(const std::string& message, int code) const {
        std::fprintf(stderr, "%s: %s\n%s", name, message.c_str(), usage);
        std::fflush(stderr);
        return code;
    }
};

}  // namespace xh::tool
