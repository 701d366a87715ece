#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc/zassert.h"
#include "xhplat/text.h"

namespace wmq {

void SetAssertModeSetting(const char* mode) {
    if (mode)
        setenv(kAssertModeVariable, mode, 1);
    else
        unsetenv(kAssertModeVariable);
}

namespace detail {

std::string AssertModeSetting() {
    const char* value = std::getenv(kAssertModeVariable);
    return value ? value : "";
}

// No message box here: the report goes to standard error; the mode may end the process.
void ShowAssert(const std::u16string& text) {
    std::fprintf(stderr, "%s\n", xhplat::Utf16ToUtf8(text).c_str());
    std::fflush(stderr);
    if (AssertModeSetting() == kAssertModeExit) std::_Exit(1);
}

}  // namespace detail
}  // namespace wmq
