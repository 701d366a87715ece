#include <windows.h>

#include "misc/zassert.h"

namespace wmq::detail {

void ShowAssert(const std::u16string& text) {
    ShowCursor(TRUE);
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const int answer = MessageBoxW(GetActiveWindow(), reinterpret_cast<const wchar_t*>(text.c_str()), L"WMQ_ASSERT",
                                   MB_ICONERROR | MB_OKCANCEL);
    if (answer == IDOK) TerminateProcess(GetCurrentProcess(), 1);
    ShowCursor(FALSE);
}

}  // namespace wmq::detail
