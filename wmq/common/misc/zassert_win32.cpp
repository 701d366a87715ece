/*
 * Keeps the assertion mode in the process environment and reports a failed check accordingly, on
 * standard error or in a message box.
 */
#include <windows.h>

#include <cstdio>

#include "misc/zassert.h"
#include "xhplat/text.h"

namespace wmq {

void SetAssertModeSetting(const char* mode) {
    // A null mode deletes the variable.
    SetEnvironmentVariableA(kAssertModeVariable, mode);
}

namespace detail {

std::string AssertModeSetting() {
    char value[32] = {};
    const DWORD n = GetEnvironmentVariableA(kAssertModeVariable, value, sizeof value);
    // When the value does not fit, the call returns the size needed instead of the length copied,
    // so an overlong value counts as unset.
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

void ShowAssert(const std::u16string& text) {
    const std::string mode = AssertModeSetting();
    if (mode == kAssertModeExit || mode == kAssertModeContinue) {
        std::fprintf(stderr, "%s\n", xhplat::Utf16ToUtf8(text).c_str());
        std::fflush(stderr);
        if (mode == kAssertModeExit) TerminateProcess(GetCurrentProcess(), 1);
        return;
    }
    // ShowCursor keeps a counter, so this call is paired with the one after the box.
    ShowCursor(TRUE);
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const int answer = MessageBoxW(GetActiveWindow(), reinterpret_cast<const wchar_t*>(text.c_str()), L"WMQ_ASSERT",
                                   MB_ICONERROR | MB_OKCANCEL);
    if (answer == IDOK) TerminateProcess(GetCurrentProcess(), 1);
    ShowCursor(FALSE);
}

}  // namespace detail
}  // namespace wmq
