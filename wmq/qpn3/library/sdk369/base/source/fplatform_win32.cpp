/*
 * Provides the SDK's platform services through the Windows API. The code page conversions call the
 * system converter twice, first for the size and then for the text, and pass explicit lengths, so
 * no terminator is counted or needed.
 */
#include <windows.h>
#include <objbase.h>

#include <climits>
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
    // Read before any other call can overwrite it.
    const DWORD code = GetLastError();
    char* message = nullptr;
    // The system allocates the buffer, which is why the pointer's own address is passed and
    // LocalFree follows. Inserts are ignored because no arguments are supplied for them.
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&message), 0, nullptr);
    std::string text = n && message ? std::string(message, n) : std::string();
    if (message) LocalFree(message);
    return text;
}

namespace {
UINT systemPage(uint32 codePage) {
    return codePage == 0 ? CP_ACP : UINT(codePage);
}
}  // namespace

bool codePageToUtf16(uint32 codePage, std::string_view text, std::u16string& out) {
    out.clear();
    // The converter treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return true;
    if (text.size() > size_t(INT_MAX)) return false;
    const UINT page = systemPage(codePage);
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(page, flags, text.data(), int(text.size()), nullptr, 0);
    // Such pages accept only 0 as flags; the second attempt therefore runs without the check for
    // invalid characters, and the conversion below must use the same flags.
    if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {  // pages that take no flags
        flags = 0;
        n = MultiByteToWideChar(page, flags, text.data(), int(text.size()), nullptr, 0);
    }
    if (n <= 0) return false;
    std::wstring wide(size_t(n), L'\0');
    if (MultiByteToWideChar(page, flags, text.data(), int(text.size()), wide.data(), n) != n) return false;
    static_assert(sizeof(wchar_t) == sizeof(char16));
    out.assign(wide.begin(), wide.end());
    return true;
}

bool utf16ToCodePage(uint32 codePage, std::u16string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.size() > size_t(INT_MAX)) return false;
    const UINT page = systemPage(codePage);
    const std::wstring wide(text.begin(), text.end());
    // The default character arguments stay null because the UTF-8 page rejects them.
    const int n = WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out.assign(size_t(n), '\0');
    return WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr) == n;
}

}  // namespace Kestrafin::Platform
