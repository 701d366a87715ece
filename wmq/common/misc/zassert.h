// The framework's precondition check. A failed check goes to the installed reporter hook
// when there is one; otherwise the process's assertion mode decides: unset, Windows shows a
// message box (OK ends the process with exit code 1, Cancel continues) and other systems
// print the report and continue; "exit" prints it and ends the process with exit code 1;
// "continue" prints it and continues. The mode is an environment setting that a host sets
// for the modules it loads. Checks stay in release builds. May be called from any thread;
// reports are serialised.
#pragma once

#include <cstdint>
#include <string>

// Reports a failed precondition: its expression text, the source (its path under wmq/)
// and the line. Returns 0 when the caller is to go on.
int WMQ_ASSERT(const char* expression, const char* file, int32_t line);

namespace wmq {

using AssertHook = void (*)(const char* expression, const char* file, int32_t line);
// Installs a reporter (null restores the default); returns the previous one.
AssertHook SetAssertHook(AssertHook hook);

// The report text, "WMQ_ASSERT( %s )\n\nFile: %s\nLine: %d", cut to 1023 characters.
std::u16string FormatAssertText(const char* expression, const char* file, int32_t line);

// The environment setting and its values.
inline constexpr const char* kAssertModeVariable = "XH_WMQ_ASSERT";
inline constexpr const char* kAssertModeExit = "exit";
inline constexpr const char* kAssertModeContinue = "continue";
// Sets the mode for this process and the modules it loads (null clears it).
void SetAssertModeSetting(const char* mode);

namespace detail {
// The mode's value, "" when unset.
std::string AssertModeSetting();
// The platform's report when no hook is installed.
void ShowAssert(const std::u16string& text);
}  // namespace detail

}  // namespace wmq

// Checks a precondition at a call site; source names the file by its path under wmq/.
#define WMQ_CHECK(expr, source)                                      \
    do {                                                             \
        if (!(expr)) WMQ_ASSERT(#expr, source, __LINE__);            \
    } while (0)
