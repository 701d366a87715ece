// A plain visible top-level window for the native back-end tests (the null display driver
// under Wine keeps windows without a screen).
#pragma once

#include <cstdint>

#include "gui/zwingdiplus.h"

namespace wmqtest {

class TestWindow {
public:
    TestWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"WmqGuiTestWindow";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                               wc.hInstance, nullptr);
    }
    ~TestWindow() { DestroyWindow(hwnd); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd;
};

// Runs the thread's pending messages.
inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace wmqtest
