// Start of the control panel program: one instance per system, then the main dialog.
#pragma once

#include <windows.h>

#include <string>

namespace xhcp::win32 {

inline constexpr wchar_t kWindowTitle[] = L"Teskar Kestrafin USB Driver";

// The mutex name: the program file's base name ("zkusb_cp").
std::wstring InstanceMutexName(const std::wstring& programPath);

class Czua_cp_mfc3App {
public:
    explicit Czua_cp_mfc3App(HINSTANCE instance) : instance_(instance) {}
    // Runs the main dialog unless another instance runs, whose window comes to the front.
    // False: the program ends afterwards. The mutex is held until the process ends.
    bool InitInstance();

private:
    HINSTANCE instance_;
    HANDLE mutex_ = nullptr;
};

}  // namespace xhcp::win32
