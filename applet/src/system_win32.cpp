// The applet's system calls on Windows.
#include <windows.h>

#include "applet/applet.h"

namespace xhapplet {

namespace {

// The pointer belongs to the string and is valid while that string lives unchanged; the cast
// relies on wchar_t being 16 bits on Windows.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Reflection exists in the 64-bit system only; the calls are looked up, not linked.
using QueryReflectionFn = LONG(WINAPI*)(HKEY, BOOL*);
using ReflectionFn = LONG(WINAPI*)(HKEY);

template <class Fn>
Fn Advapi(const char* name) {
    // The library is not released here, so the function pointers that System keeps stay valid. The
    // result is null when the library or the name is absent.
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    if (!advapi) advapi = LoadLibraryW(L"advapi32.dll");
    return advapi ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(advapi, name))) : nullptr;
}

bool Start(const std::u16string& program) {
    wchar_t commandLine[1] = {0};  // CreateProcess may write into it
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The path goes in as the application name, so spaces in it are not parsed and no search path
    // is used.
    if (!CreateProcessW(W(program), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Closing the handles does not end the program; true means created, not finished.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::pair<uint32_t, uint32_t> Version() {
    // The real version, whatever the host program's manifest claims.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (fn && fn(&v) == 0) return {v.dwMajorVersion, v.dwMinorVersion};
    }
    // Version 0.0 makes CategoryFor choose nothing, so no category is written.
    return {0, 0};
}

}  // namespace

System System::Native() {
    System s;
    // In a 32-bit build the three functions stay empty, and LaunchControlPanel skips the
    // reflection step.
    if (s.build == Build::X64) {
        auto query = Advapi<QueryReflectionFn>("RegQueryReflectionKey");
        auto disable = Advapi<ReflectionFn>("RegDisableReflectionKey");
        auto enable = Advapi<ReflectionFn>("RegEnableReflectionKey");
        if (query)
            s.queryReflection = [query](void* key, bool* disabled) {
                BOOL d = FALSE;
                // A failed query leaves *disabled untouched, and the caller then leaves reflection
                // alone.
                if (query(static_cast<HKEY>(key), &d) != ERROR_SUCCESS) return false;
                *disabled = d != FALSE;
                return true;
            };
        if (disable) s.disableReflection = [disable](void* key) { disable(static_cast<HKEY>(key)); };
        if (enable) s.enableReflection = [enable](void* key) { enable(static_cast<HKEY>(key)); };
    }
    s.startProgram = Start;
    s.windowsVersion = Version;
    return s;
}

}  // namespace xhapplet
