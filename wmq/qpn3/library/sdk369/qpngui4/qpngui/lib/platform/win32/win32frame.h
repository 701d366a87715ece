// The kit's platform frame on Windows: a child window of the host's window that turns
// paint, mouse, key and focus messages into calls of its CFrame, and makes the native
// objects that live in it (edit fields, popup menus, OpenGL views, drag and drop).
//
// Each module that links the kit registers its own window class "QPNGUI<module handle>"
// with the first embedded frame and unregisters it with the last; OLE and GDI+ run for the
// same span. In top-level mode the given window is adopted as it is: nothing is registered
// and the frame gets no messages.
//
// UI thread only; the reference count is atomic.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "../iplatformframe.h"

namespace QPNGUI {

class IWin32PlatformFrame {
public:
  virtual HWND getHWND() const = 0;

protected:
  ~IWin32PlatformFrame() = default;
};

class Win32Frame : public IPlatformFrame, public IWin32PlatformFrame {
public:
  // Never fails: when no window can be made the frame simply has none.
  Win32Frame(IPlatformFrameCallback* frame, const CRect& size, HWND parent, PlatformType parentType);
  ~Win32Frame() override;

  bool getGlobalPosition(CPoint& pos) const override;
  bool setSize(const CRect& newSize) override;
  bool getSize(CRect& size) const override;
  bool getCurrentMousePosition(CPoint& mousePosition) const override;
  bool getCurrentMouseButtons(CButtonState& buttons) const override;
  bool setMouseCursor(CCursorType type) override;
  // Left and top cut, right and bottom rounded up; false while painting.
  bool invalidRect(const CRect& rect) override;
  bool showTooltip(const CRect& rect, UTF8StringPtr utf8Text) override;
  bool hideTooltip() override;
  void* getPlatformRepresentation() const override { return window; }

  SharedPointer<IPlatformTextEdit> createPlatformTextEdit(IPlatformTextEditCallback* textEdit) override;
  SharedPointer<IPlatformOptionMenu> createPlatformOptionMenu() override;
  SharedPointer<IPlatformOpenGLView> createPlatformOpenGLView() override;
  // Null: no view layers on this platform.
  SharedPointer<IPlatformViewLayer> createPlatformViewLayer(IPlatformViewLayerDelegate* drawDelegate,
                                                            IPlatformViewLayer* parentLayer = nullptr) override;
  // A GDI+ context on a new bitmap; the scale factor is not used.
  COffscreenContext* createOffscreenContext(CCoord width, CCoord height, double scaleFactor = 1.) override;
  // A copy drag through OLE; no drag image is shown.
  DragResult doDrag(IDataPackage* source, const CPoint& offset, CBitmap* dragBitmap) override;
  DragResult doDrag(IDataPackage* source) override;
  // Not supported: false.
  bool scrollRect(const CRect& src, const CPoint& distance) override;
  void setClipboard(IDataPackage* data) override;
  SharedPointer<IDataPackage> getClipboard() override;
  PlatformType getPlatformType() const override { return PlatformType::kHWND; }

  HWND getHWND() const override { return window; }
  HWND getParentHWND() const { return parentWindow; }
  HWND getTooltipWindow() const { return tooltipWindow; }
  IPlatformFrameCallback* getFrame() const { return frame; }
  bool hasBackBuffer() const { return backBuffer != nullptr; }

  // The first window up from the frame's that has a caption, has no parent, or whose
  // parent differs from the frame window by more than 60 pixels in width or height.
  HWND getOuterWindow() const;

  // The class name of this module's frames and the number of live embedded frames.
  static const wchar_t* getWindowClassName();
  static int32_t getWindowClassUseCount();
  // Tests: frames made while set draw through a back buffer as on systems without
  // window composition.
  static void setForceBackBuffer(bool state);

private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void paint();
  LRESULT onKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void onMouseDown(UINT message, WPARAM wParam, LPARAM lParam);
  void onMouseUp(UINT message, WPARAM wParam, LPARAM lParam);
  void onMouseMove(WPARAM wParam, LPARAM lParam);
  void onMouseLeave();

  IPlatformFrameCallback* frame;
  HWND parentWindow{nullptr};
  HWND window{nullptr};
  HWND tooltipWindow{nullptr};
  HWND oldFocusWindow{nullptr};
  COffscreenContext* backBuffer{nullptr};
  CDrawContext* deviceContext{nullptr};
  bool inPaint{false};
  bool mouseInside{false};
  std::unique_ptr<uint8_t[]> updateRegionBuffer;
  uint32_t updateRegionBufferSize{0};
};

}  // namespace QPNGUI
