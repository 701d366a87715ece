#include "misc/zassert.h"

#include <atomic>
#include <mutex>

#include "xhplat/text.h"

namespace wmq {

namespace {

constexpr size_t kAssertTextSize = 1024;  // UTF-16 characters, terminator included

std::atomic<AssertHook> gHook{nullptr};

std::recursive_mutex& AssertMutex() {
    static std::recursive_mutex mutex;  // created on first use, thread-safe; one report at a time
    return mutex;
}

}  // namespace

AssertHook SetAssertHook(AssertHook hook) {
    return gHook.exchange(hook);
}

std::u16string FormatAssertText(const char* expression, const char* file, int32_t line) {
    // The texts are in the ANSI code page, Windows-1252 on every target.
    std::u16string text = u"WMQ_ASSERT( ";
    text += xhplat::Cp1252ToUtf16(expression ? expression : "");
    text += u" )\n\nFile: ";
    text += xhplat::Cp1252ToUtf16(file ? file : "");
    text += u"\nLine: ";
    text += xhplat::Utf8ToUtf16(xhplat::FormatInt(line));
    if (text.size() > kAssertTextSize - 1) text.resize(kAssertTextSize - 1);
    return text;
}

}  // namespace wmq

int WMQ_ASSERT(const char* expression, const char* file, int32_t line) {
    std::lock_guard<std::recursive_mutex> lock(wmq::AssertMutex());
    if (wmq::AssertHook hook = wmq::gHook.load()) {
        hook(expression, file, line);
        return 0;
    }
    wmq::detail::ShowAssert(wmq::FormatAssertText(expression, file, line));
    return 0;
}
