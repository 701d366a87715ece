/*
 * Holds a mutex named after the program file for single-instance use, then runs the main dialog to
 * its end.
 */
#include "app.h"

#include <commctrl.h>

#include "panel_window.h"

namespace xhcp::win32 {

std::wstring InstanceMutexName(const std::wstring& programPath) {
    const size_t slash = programPath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? programPath : programPath.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // A dot in first place is kept, since cutting there would leave an empty name.
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

bool Czua_cp_mfc3App::InitInstance() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring name = InstanceMutexName(std::wstring(path, n < MAX_PATH ? n : MAX_PATH));
    mutex_ = CreateMutexW(nullptr, TRUE, name.c_str());
    // CreateMutexW also returns a handle when the name exists, so the last error must be read
    // before another call changes it.
    if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND other = FindWindowW(nullptr, kWindowTitle)) SetForegroundWindow(other);
        return false;
    }
    PanelWindow window(instance_, panel::Czua_cp_mfc3Dlg::Options{});
    window.RunModal();
    return false;
}

}  // namespace xhcp::win32
