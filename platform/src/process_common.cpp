#include <mutex>

#include "process_internal.h"

namespace xhplat {

namespace {
std::mutex gHookMutex;
MessageBoxHook gMessageBoxHook;
DebugOutputHook gDebugOutputHook;
}  // namespace

std::u16string FolderOf(std::u16string_view path) {
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, cut));
}

int ShowMessageBox(void* owner, std::u16string_view text, std::u16string_view caption,
                   uint32_t flags) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gMessageBoxHook;
    }
    if (hook) return hook(text, caption, flags);
    return NativeMessageBox(owner, text, caption, flags);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(gHookMutex);
    std::swap(hook, gMessageBoxHook);
    return hook;
}

void DebugOutput(std::u16string_view text) {
    DebugOutputHook hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gDebugOutputHook;
    }
    if (hook) return hook(text);
    NativeDebugOutput(text);
}

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
    std::lock_guard lock(gHookMutex);
    std::swap(hook, gDebugOutputHook);
    return hook;
}

Process::Process(Process&& other) noexcept : native_(other.native_) { other.native_ = nullptr; }

Process& Process::operator=(Process&& other) noexcept {
    std::swap(native_, other.native_);
    return *this;
}

}  // namespace xhplat
