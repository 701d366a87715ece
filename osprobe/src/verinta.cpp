// Verinta: tells the driver package whether this is Windows 10 or later. Leaves "YES" or "NO"
// in a volatile key of the current user, prints nothing, exits 0, or 1 when the registry
// refused a step. It takes no arguments: --help prints the usage, any argument is refused
// (exit 64), and neither touches the registry.
#include <windows.h>

#include "xh/tool_args.h"

namespace {

const xh::tool::Reporter kReport{"verinta",
                                 "usage: verinta\n"
                                 "  Leaves YES (Windows 10 or later) or NO as the value Verinta of the current user's\n"
                                 "  key SOFTWARE\\Teskar\\IntegratedInstaller; it takes no arguments.\n"};

bool IsWindows10OrLater() {
    OSVERSIONINFOEXW wanted = {};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = 10;
    wanted.dwMinorVersion = 0;
    wanted.wServicePackMajor = 0;
    ULONGLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // Without the Windows 10 id in the manifest the system reports 8 here.
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              mask) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = kReport.takeNoArguments(argc, argv)) return *code;
    const bool win10 = IsWindows10OrLater();

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Teskar\\IntegratedInstaller", 0, nullptr,
                        REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    // Written with the ANSI call, characters only. That call takes a zero byte right after
    // the counted data for a forgotten terminator and stores it too, so the characters are
    // followed by a non-zero guard byte that is not counted.
    static const char kYes[] = {'Y', 'E', 'S', '\x01'};
    static const char kNo[] = {'N', 'O', '\x01'};
    const char* answer = win10 ? kYes : kNo;
    const DWORD size = win10 ? 3 : 2;
    if (RegSetValueExA(key, "Verinta", 0, REG_SZ, reinterpret_cast<const BYTE*>(answer), size) !=
        ERROR_SUCCESS) {
        RegCloseKey(key);
        return 1;
    }
    if (RegCloseKey(key) != ERROR_SUCCESS) return 1;
    return 0;
}
