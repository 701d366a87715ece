// Stands in for the control panel program: records the command line it was given into the
// file that XH_STUB_RECORD names, as UTF-16 without terminator, then ends. Like the program it
// takes no arguments: --help and a wrong argument are answered instead of a record.
#include <windows.h>

#include "xh/tool_args.h"

int main(int argc, char** argv) {
    const xh::tool::Reporter report{"zkusb_cp", "usage: zkusb_cp\n  Records its command line (a stand-in).\n"};
    if (const auto code = report.takeNoArguments(argc, argv)) return *code;
    wchar_t file[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"XH_STUB_RECORD", file, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    const wchar_t* line = GetCommandLineW();
    HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    WriteFile(h, line, DWORD(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(h);
    return 0;
}
