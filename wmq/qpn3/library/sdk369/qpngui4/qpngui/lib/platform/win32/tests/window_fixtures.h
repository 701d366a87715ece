// Host windows and recording callbacks for the frame-window tests under Wine.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/platform/iplatformframe.h"
#include "qpngui/lib/tests/null_frame_callback.h"

namespace QPNGUI::test {

// A top-level window of a class of its own that records the keys it is given.
class HostWindow {
public:
  explicit HostWindow(int width = 600, int height = 400, DWORD exStyle = 0) {
    // The window class belongs to the process and registering the same name twice fails, so only
    // the first host does it.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW c{};
      c.lpfnWndProc = proc;
      c.hInstance = GetModuleHandleW(nullptr);
      c.lpszClassName = L"XhTestHost";
      RegisterClassW(&c);
      registered = true;
    }
    hwnd = CreateWindowExW(exStyle, L"XhTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set only after creation, so the messages sent during CreateWindowExW find no object and get
    // the default handling.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HostWindow() {
    // A test may have destroyed the window already.
    if (IsWindow(hwnd))
      DestroyWindow(hwnd);
  }
  // The window stores the address of this object and the destructor destroys the window, so a copy
  // would share both.
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // A child of the host that records keys too.
  HWND makeChild() {
    HWND child = CreateWindowExW(0, L"XhTestHost", L"child", WS_CHILD | WS_VISIBLE, 300, 300, 20, 20, hwnd, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // The child points to the same object, so its keys land in the host's list.
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return child;
  }

  static LRESULT CALLBACK proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && message == WM_KEYDOWN) {
      self->keys.push_back(static_cast<UINT>(wParam));
      // The sender of the message gets this non-zero result and can tell that the key was taken
      // here and not by DefWindowProcW.
      return 77;
    }
    return DefWindowProcW(w, message, wParam, lParam);
  }

  HWND hwnd{nullptr};
  std::vector<UINT> keys;
};

// Handles what is queued, including messages posted meanwhile, and returns without waiting once
// the queue is empty.
inline void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

inline LPARAM pointParam(int x, int y) {
  // Packs x into the low and y into the high 16 bits, as mouse messages carry them: (20, 20) gives
  // 0x00140014. The unsigned step keeps a negative x out of y's half: (-1, 2) gives 0x0002FFFF.
  return static_cast<LPARAM>(static_cast<uint16_t>(static_cast<int16_t>(x))) |
         (static_cast<LPARAM>(static_cast<uint16_t>(static_cast<int16_t>(y))) << 16);
}

// A frame callback that records what reaches it.
class RecordingFrameCallback : public NullFrameCallback {
public:
  CMouseEventResult platformOnMouseDown(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  CMouseEventResult platformOnMouseMoved(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  CMouseEventResult platformOnMouseUp(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  CMouseEventResult platformOnMouseExited(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  bool platformOnDrop(IDataPackage* drag, const CPoint&) override {
    record("drop", drag);
    return true;
  }
  void platformOnDragEnter(IDataPackage* drag, const CPoint&) override { record("enter", drag); }
  void platformOnDragLeave(IDataPackage* drag, const CPoint&) override { record("leave", drag); }
  void platformOnDragMove(IDataPackage* drag, const CPoint&) override { record("move", drag); }

  // Logs the event with the item count, such as "drop 2", or 0 for a null package.
  void record(const char* what, IDataPackage* drag) {
    events.push_back(std::string(what) + " " + std::to_string(drag ? drag->getCount() : 0u));
    lastPackage = drag;
  }

  std::vector<std::string> events;
  // Holds a reference, so a test can look at the package after the drag is over.
  SharedPointer<IDataPackage> lastPackage;
};

}  // namespace QPNGUI::test
