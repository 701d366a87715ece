/*
 * Wraps Windows modules, child processes, named kernel objects and a few shell calls behind UTF-16
 * string views. Most functions first copy a view into a string, because the system calls need a
 * terminating null that a view does not promise. Process, SingleInstanceLock and SharedCounters
 * each keep a kernel handle in native_, where null means not started, not held or not open. The
 * system error code is reported only where the caller can pass a pointer for it.
 */
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <climits>

#include "../process_internal.h"
#include "wide_text.h"
#include "xhplat/sync.h"

namespace xhplat {

namespace {

// Quotes one argument the way the C runtime splits a command line.
std::u16string Quote(const std::u16string& arg) {
    // An argument without spaces, tabs or quotes passes unchanged. An empty one must still be
    // quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) return arg;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There each is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and a quote;
        // before other characters the run is copied as it was.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

}  // namespace

// Compares the text ordinally and without case. Nothing is normalised, so a relative and a full
// path to one file count as different. The size check keeps the casts to int from cutting a
// length.
bool SamePath(std::u16string_view a, std::u16string_view b) {
    if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// A null address leaves module null, which stands for the process's executable; otherwise it is
// the module containing that address. The reference count is not raised, so there is nothing to
// free.
std::u16string ModuleFilePath(const void* address) {
    HMODULE module = nullptr;
    if (address &&
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t buffer[32768];
    // The call returns 0 on failure, which makes the result an empty string.
    const DWORD n = GetModuleFileNameW(module, buffer, 32768);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

ModuleHandle ModuleLoad(std::u16string_view path, uint32_t* error) {
    const std::u16string p(path);
    HMODULE h = LoadLibraryW(W(p));
    if (error) *error = h ? ERROR_SUCCESS : GetLastError();
    return h;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

bool ModuleFree(ModuleHandle module) { return module && FreeLibrary(static_cast<HMODULE>(module)); }

// Asks only about modules already loaded in this process, and takes no reference that would keep
// one loaded.
bool ModuleIsLoaded(std::u16string_view path) {
    const std::u16string p(path);
    return GetModuleHandleW(W(p)) != nullptr;
}

// Closing the handle does not end the child, which runs on by itself.
Process::~Process() {
    if (native_) CloseHandle(native_);
}

bool Process::Start(std::u16string_view program, const std::vector<std::u16string>& args,
                    std::u16string_view folder, uint32_t* error) {
    // An object that already holds a process refuses another, even if that child has exited, and
    // leaves error untouched.
    if (native_) return false;
    const std::u16string exe(program), dir(folder);
    // The program also goes in as the first word of the command line, since the child expects its
    // own name as argument zero.
    std::u16string commandLine = Quote(exe);
    for (const auto& a : args) commandLine += u" " + Quote(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    // The child inherits no handles, and an empty folder becomes null, which gives it this
    // process's current folder.
    if (!CreateProcessW(W(exe), reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr, FALSE, 0,
                        nullptr, dir.empty() ? nullptr : W(dir), &si, &pi)) {
        if (error) *error = GetLastError();
        return false;
    }
    CloseHandle(pi.hThread);
    native_ = pi.hProcess;
    if (error) *error = ERROR_SUCCESS;
    return true;
}

uint32_t Process::Wait(uint32_t timeoutMs, uint32_t* exitCode) {
    if (!native_) return kWaitFailed;
    const DWORD rc = WaitForSingleObject(native_, timeoutMs);
    // The exit code is written only once the process has ended; after a timeout the caller's
    // variable keeps its old value.
    if (rc == WAIT_OBJECT_0 && exitCode) {
        DWORD code = 0;
        GetExitCodeProcess(native_, &code);
        *exitCode = code;
    }
    return rc;
}

// The lock is the existence of the named mutex, not its ownership: it is created unowned and
// nobody waits on it. The name is taken until the handle closes, which the system also does when
// the process exits.
bool SingleInstanceLock::Acquire(std::u16string_view name) {
    if (native_) return true;
    // Mutex names cannot hold backslashes beyond a namespace prefix.
    std::u16string n(name);
    for (auto& c : n)
        if (c == u'\\') c = u'/';
    HANDLE h = CreateMutexW(nullptr, FALSE, W(n));
    if (!h) return false;
    // Creation also succeeds for an existing name and returns a handle to it. That handle must be
    // closed, or it would keep the name taken after the real holder has left.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return false;
    }
    native_ = h;
    return true;
}

void SingleInstanceLock::Release() {
    if (native_) {
        CloseHandle(native_);
        native_ = nullptr;
    }
}

bool SharedCounters::Open(std::u16string_view name, uint32_t count) {
    // An earlier mapping is dropped first, so a failed Open leaves the object closed.
    Close();
    if (count == 0 || count > 1024) return false;
    std::u16string n = u"xhplat-counters-" + std::u16string(name);
    for (auto& c : n)
        if (c == u'\\') c = u'/';
    // A section of the paging file (zeroed when made, gone with its last handle): a header with
    // the number of counters its first user made, then the counters.
    const DWORD bytes = (count + 1) * sizeof(int32_t);
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, W(n));
    if (!h) return false;
    auto* view = static_cast<uint32_t*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, bytes));
    uint32_t made = 0;
    // Whoever finds the header zero stores its own count and made stays 0; later users get the
    // stored count in made. If the first user asked for 8, a later request for 4 succeeds and one
    // for 16 is refused.
    if (view) std::atomic_ref<uint32_t>(view[0]).compare_exchange_strong(made, count);
    if (!view || (made != 0 && made < count)) {
        if (view) UnmapViewOfFile(view);
        CloseHandle(h);
        return false;
    }
    native_ = h;
    values_ = reinterpret_cast<int32_t*>(view + 1);
    count_ = count;
    return true;
}

void SharedCounters::Close() {
    // values_ points one slot past the header, and unmapping needs the base address of the view.
    if (values_) UnmapViewOfFile(values_ - 1);
    if (native_) CloseHandle(native_);
    values_ = nullptr;
    native_ = nullptr;
    count_ = 0;
}

std::u16string GetSpecialFolder(SpecialFolder folder) {
    int csidl = CSIDL_COMMON_DOCUMENTS;
    switch (folder) {
        case SpecialFolder::CommonDocuments: csidl = CSIDL_COMMON_DOCUMENTS; break;
        case SpecialFolder::AppData: csidl = CSIDL_APPDATA; break;
        case SpecialFolder::LocalAppData: csidl = CSIDL_LOCAL_APPDATA; break;
        case SpecialFolder::CommonAppData: csidl = CSIDL_COMMON_APPDATA; break;
    }
    wchar_t buffer[MAX_PATH] = {};
    // The create flag makes a missing folder, so a successful call names one that exists.
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, buffer))) return {};
    return reinterpret_cast<const char16_t*>(buffer);
}

int NativeMessageBox(void* owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
    const std::u16string t(text), c(caption);
    return MessageBoxW(static_cast<HWND>(owner), W(t), W(c), flags);
}

void NativeDebugOutput(std::u16string_view text) {
    const std::u16string t(text);
    OutputDebugStringW(W(t));
}

// The span points into the module's mapped image: the caller frees nothing and must not use it
// after the module is unloaded. found tells an empty resource from a missing one. A null address
// searches the process's executable.
std::span<const uint8_t> ModuleResource(const void* address, std::u16string_view name,
                                               bool* found) {
    if (found) *found = false;
    HMODULE module = nullptr;
    if (address &&
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    const std::wstring wide(name.begin(), name.end());
    HRSRC resource = FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    if (found) *found = true;
    return {static_cast<const uint8_t*>(data), SizeofResource(module, resource)};
}

}  // namespace xhplat
