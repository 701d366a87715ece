// The platform OpenGL view: a disabled child window of the frame window (mouse input goes
// to the frame beneath) with its own pixel format and rendering context. Painting calls
// the kit view's drawOpenGL with the context current and the lock held.
//
// The class "QPNGUI_OpenGL_<module handle>" lives from the first to the last view object of
// the module. UI thread, except lockContext/unlockContext around rendering elsewhere.
#pragma once

#include <windows.h>

#include <cstdint>

#include "../iplatformopenglview.h"

namespace QPNGUI {

class Win32Frame;

class Win32OpenGLView : public IPlatformOpenGLView {
public:
  explicit Win32OpenGLView(Win32Frame* frame);
  ~Win32OpenGLView() override;

  // False when a window exists already or no window, device context, pixel format or
  // context can be had (the window is removed again).
  bool init(IOpenGLView* view, PixelFormat* pixelFormat = nullptr) override;
  void remove() override;
  void invalidRect(const CRect& rect) override;
  void viewSizeChanged(const CRect& visibleSize) override;
  bool makeContextCurrent() override;
  bool lockContext() override;
  bool unlockContext() override;
  void swapBuffers();

  HWND getWindow() const { return window; }

  // The pixel format init asks for: the defaults, with a request's depth and stencil
  // sizes (one byte each) and double buffering only when its flag bit 0 is set.
  static PIXELFORMATDESCRIPTOR describePixelFormat(const PixelFormat* request);
  static const wchar_t* getWindowClassName();
  static int32_t getUseCount();

private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  Win32Frame* frame;
  IOpenGLView* view{nullptr};
  HWND window{nullptr};
  HDC deviceContext{nullptr};
  HGLRC renderContext{nullptr};
  CRITICAL_SECTION lock;
};

}  // namespace QPNGUI
