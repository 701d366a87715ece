// Holds the Wine session's desktop while the tests run. Wine closes the desktop (and its
// explorer process) as soon as no program uses it, so without a holder every GUI test program
// started alone booted a new desktop, seconds each under load. Ends with the session
// (wineserver -k) or after kMaxSessionMs, whichever comes first.
#include <windows.h>

namespace {
constexpr DWORD kMaxSessionMs = 2 * 60 * 60 * 1000;
}

int main()
{
    GetDesktopWindow();
    Sleep(kMaxSessionMs);
    return 0;
}
