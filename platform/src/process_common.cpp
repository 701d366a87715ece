/*
 * Routes message boxes and debug text to a replaceable hook, or to the native back end when none
 * is set, and also holds process handle moves, shared counters and a path helper. Both hooks sit
 * behind one mutex. A call copies its hook under the lock and runs the copy after releasing it, so
 * a hook can show a message or swap hooks itself without deadlocking.
 */
#include <atomic>
#include <mutex>

#include "process_internal.h"

namespace xhplat {

namespace {
std::mutex gHookMutex;
MessageBoxHook gMessageBoxHook;
DebugOutputHook gDebugOutputHook;
}  // namespace

std::u16string FolderOf(std::u16string_view path) {
    // Either separator counts, whichever comes last: "a/b\c" gives "a/b", and a bare name gives an
    // empty string.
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
    // The old handle passes to other instead of being closed here, and a self-move changes
    // nothing.
    std::swap(native_, other.native_);
    return *this;
}

int32_t SharedCounters::Add(uint32_t index, int32_t delta) {
    if (!values_ || index >= count_) return 0;
    // Wraps as the system's interlocked add does.
    const auto d = static_cast<uint32_t>(delta);
    const uint32_t old = std::atomic_ref<uint32_t>(reinterpret_cast<uint32_t*>(values_)[index]).fetch_add(d);
    // fetch_add returns the value from before, so d is added again, unsigned to keep overflow
    // defined: 0x7FFFFFFF plus 1 returns INT32_MIN.
    return static_cast<int32_t>(old + d);
}

int32_t SharedCounters::Load(uint32_t index) const {
    if (!values_ || index >= count_) return 0;
    return std::atomic_ref<int32_t>(values_[index]).load();
}

}  // namespace xhplat
