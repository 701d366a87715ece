// Processes and modules: own module path, module loading, starting programs, a single-instance
// lock, special folders, message boxes and debugger output.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xhplat {

// File path of the module that contains `address`; the program's own file for nullptr.
std::u16string ModuleFilePath(const void* address = nullptr);
// Folder part of a path (without the trailing separator).
std::u16string FolderOf(std::u16string_view path);
// Whether two path texts name the same file: letter case is ignored on Windows only (elsewhere
// paths that differ in case are different files). Paths are kept as the system gives them.
bool SamePath(std::u16string_view a, std::u16string_view b);
// The separator of file paths on this platform.
inline constexpr char16_t kPathSeparator =
#if defined(_WIN32)
    u'\\';
#else
    u'/';
#endif

using ModuleHandle = void*;
ModuleHandle ModuleLoad(std::u16string_view path, uint32_t* error = nullptr);
void* ModuleSymbol(ModuleHandle module, const char* name);
bool ModuleFree(ModuleHandle module);
bool ModuleIsLoaded(std::u16string_view path);

// Raw data resources of a module, by name. On Windows they are RCDATA resources; elsewhere
// the module exports a table named by kModuleResourceTable, ended by an entry with a null
// name. `address` is any address inside the module (nullptr: the program).
struct ModuleResourceEntry {
    const char16_t* name;
    const uint8_t* data;
    uint32_t size;
};
inline constexpr char kModuleResourceTable[] = "xh_module_resources";
// The resource's bytes (valid while the module stays loaded), or empty with *found false.
std::span<const uint8_t> ModuleResource(const void* address, std::u16string_view name,
                                               bool* found = nullptr);

// A started program. Wait returns kWaitObject0 when it has ended (exit code in *exitCode)
// or kWaitTimeout.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts `program` with `args` (each passed as one argument) in `folder` (empty: the
    // current folder). False with a Win32 error in *error when it could not start.
    bool Start(std::u16string_view program, const std::vector<std::u16string>& args,
               std::u16string_view folder = {}, uint32_t* error = nullptr);
    uint32_t Wait(uint32_t timeoutMs, uint32_t* exitCode = nullptr);
    bool Running() const { return native_ != nullptr; }

private:
    void* native_ = nullptr;
};

// Held by at most one process system-wide at a time; released by destruction or when the
// process ends in any way.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock() { Release(); }
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock of `name`, false when another one does.
    bool Acquire(std::u16string_view name);
#if !defined(_WIN32)
    // The same; *error tells why not: ERROR_ALREADY_EXISTS while another process holds it,
    // ERROR_ACCESS_DENIED for a lock file or folder that is not this user's own (said in one
    // line on the debug output).
    bool Acquire(std::u16string_view name, uint32_t* error);
#endif
    void Release();

private:
    void* native_ = nullptr;
};

// 32-bit counters shared by every process that opens the same name, as a module's shared data
// section is (name them after the module). They are zero when the first process opens them and
// go away when the last one closes them or ends. Changed only by atomic operations; any thread.
class SharedCounters {
public:
    SharedCounters() = default;
    ~SharedCounters() { Close(); }
    SharedCounters(const SharedCounters&) = delete;
    SharedCounters& operator=(const SharedCounters&) = delete;

    // Opens the first `count` (1 to 1024) counters of `name`; false on failure, also when the
    // processes that have them open made fewer (off Windows also for a file that is not this
    // user's own, said in one line on the debug output).
    bool Open(std::u16string_view name, uint32_t count);
    void Close();
    bool IsOpen() const { return values_ != nullptr; }

    // The value after the change; an index past the count (or a closed object) changes
    // nothing and gives 0.
    int32_t Add(uint32_t index, int32_t delta);
    int32_t Increment(uint32_t index) { return Add(index, 1); }
    int32_t Decrement(uint32_t index) { return Add(index, -1); }
    int32_t Load(uint32_t index) const;

private:
    int32_t* values_ = nullptr;
    uint32_t count_ = 0;
    void* native_ = nullptr;
};

#if !defined(_WIN32)
// Off Windows, the files and sockets that stand in for Windows' named objects (the sync
// segment, instance locks, shared counters, a program's local server) live in this user's own
// folder: XDG_RUNTIME_DIR, else "/tmp/xhplat-<uid>", made with mode 0700. Either is taken only
// when it is a folder of this user's that nobody else may enter; one that is not is said in one
// line on the debug output and passed over. Empty, with *error ERROR_ACCESS_DENIED, when
// neither may be used. (Windows' own named objects are the system's, per session.)
std::u16string PrivateFolder(uint32_t* error = nullptr);
#endif

enum class SpecialFolder { CommonDocuments, AppData, LocalAppData, CommonAppData };
// Off Windows, environment variables XH_FOLDER_COMMON_DOCUMENTS, XH_FOLDER_APPDATA,
// XH_FOLDER_LOCAL_APPDATA and XH_FOLDER_COMMON_APPDATA override the XDG defaults, which
// are in HOME, else in the account's home, else in the private folder (empty without one).
std::u16string GetSpecialFolder(SpecialFolder folder);

// Message box flags and answers (Windows' values).
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

using MessageBoxHook =
    std::function<int(std::u16string_view text, std::u16string_view caption, uint32_t flags)>;
// Shows a message box (owner: a native window or nullptr) and returns the answer. With a hook
// installed, the hook answers instead. Without a window system, the text goes to the error
// output and the first button answers.
int ShowMessageBox(void* owner, std::u16string_view text, std::u16string_view caption,
                   uint32_t flags);
// Returns the previous hook; an empty hook restores the real box.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

using DebugOutputHook = std::function<void(std::u16string_view text)>;
// Text for an attached debugger (Windows) or the error output; a hook receives it instead.
void DebugOutput(std::u16string_view text);
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

}  // namespace xhplat
