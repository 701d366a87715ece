#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <string>

#include "base/source/fplatform.h"

namespace Kestrafin::Platform {

void writeDebugOutput(const char8* text) {
    OutputDebugStringA(text);
}

bool isDebuggerAttached() {
    return IsDebuggerPresent() != FALSE;
}

void breakIntoDebugger() {
    DebugBreak();
}

bool createGuid(uint8 bytes[16]) {
    GUID guid;
    if (CoCreateGuid(&guid) != S_OK) return false;
    static_assert(sizeof(GUID) == 16);
    std::memcpy(bytes, &guid, 16);
    return true;
}

std::string lastErrorText() {
    const DWORD code = GetLastError();
    char* message = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&message), 0, nullptr);
    std::string text = n && message ? std::string(message, n) : std::string();
    if (message) LocalFree(message);
    return text;
}

}  // namespace Kestrafin::Platform
