/*
 * Hosts an OpenGL rendering context in a disabled child window and passes the window's paint
 * messages to the kit view. A successful init makes the window, its device context, pixel format
 * and rendering context in that order; remove undoes them and may be called again without effect.
 * remove comes before destruction, because the destructor frees only the lock and the class count.
 * The window procedure finds its object through the window's user data, so messages that arrive
 * before it is set or after it is cleared get default handling. Painting and resizing hold the
 * same lock that rendering elsewhere takes through lockContext.
 */
#include "win32openglview.h"

#include <cmath>

#include "../../copenglview.h"
#include "win32frame.h"
#include "win32support.h"

namespace QPNGUI {

namespace {
// Written when the count leaves zero and read by the later views. The 14 fixed characters, up to
// 16 hex digits and the terminator need 31 of the 40 places.
wchar_t openGLClassName[40];
int32_t openGLUseCount = 0;
}  // namespace

const wchar_t* Win32OpenGLView::getWindowClassName() { return openGLClassName; }
int32_t Win32OpenGLView::getUseCount() { return openGLUseCount; }

Win32OpenGLView::Win32OpenGLView(Win32Frame* f) : frame(f) {
  if (openGLUseCount++ == 0) {
    wsprintfW(openGLClassName, L"QPNGUI_OpenGL_%p", static_cast<void*>(GetInstance()));
    WNDCLASSW windowClass{};
    // CS_OWNDC gives each window a device context of its own, so the pixel format and rendering
    // context stay tied to one that lasts as long as the window.
    windowClass.style = CS_GLOBALCLASS | CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetInstance();
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = openGLClassName;
    RegisterClassW(&windowClass);
  }
  InitializeCriticalSection(&lock);
}

Win32OpenGLView::~Win32OpenGLView() {
  DeleteCriticalSection(&lock);
  if (--openGLUseCount == 0)
    UnregisterClassW(openGLClassName, GetInstance());
}

// A null request gives a 32-bit depth buffer, no stencil and double buffering. A request with
// depth 24, stencil 8 and flags 0 gives 24, 8 and single buffering. Sizes have to lie within 0 to
// 255, as only the low byte is kept.
PIXELFORMATDESCRIPTOR Win32OpenGLView::describePixelFormat(const PixelFormat* request) {
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 24;
  format.cDepthBits = 32;
  format.iLayerType = PFD_MAIN_PLANE;
  if (request) {
    format.cDepthBits = static_cast<BYTE>(request->depthBufferSize);
    format.cStencilBits = static_cast<BYTE>(request->stencilBufferSize);
    // Flag bit 0 asks for double buffering; the sample count is not used.
    if (!(request->flags & 1u))
      format.dwFlags &= ~static_cast<DWORD>(PFD_DOUBLEBUFFER);
  }
  return format;
}

bool Win32OpenGLView::init(IOpenGLView* kitView, PixelFormat* pixelFormat) {
  if (window)
    return false;
  // The window starts with no area; viewSizeChanged gives it its place and size.
  window = CreateWindowExW(0, openGLClassName, L"Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                           frame ? frame->getHWND() : nullptr, nullptr, GetInstance(), nullptr);
  if (!window)
    return false;
  // Mouse input goes to the frame window beneath.
  EnableWindow(window, FALSE);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  deviceContext = GetDC(window);
  if (deviceContext) {
    const PIXELFORMATDESCRIPTOR format = describePixelFormat(pixelFormat);
    // ChoosePixelFormat returns the nearest match, not necessarily the sizes asked for, and 0 on
    // failure. Windows lets a window's pixel format be set only once, so another attempt needs a
    // new window.
    const int index = ChoosePixelFormat(deviceContext, &format);
    if (index != 0 && SetPixelFormat(deviceContext, index, &format)) {
      renderContext = wglCreateContext(deviceContext);
      if (renderContext) {
        // Stored only after every step has succeeded, so a paint during a failed init never
        // reaches the kit view.
        view = kitView;
        return true;
      }
    }
  }
  // remove tests each handle by itself, so it also clears up an init that stopped halfway.
  remove();
  return false;
}

void Win32OpenGLView::remove() {
  if (!window)
    return;
  if (renderContext) {
    // Covers only the calling thread; a context that is current on another thread is not released
    // here.
    if (wglGetCurrentContext() == renderContext)
      wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(renderContext);
    renderContext = nullptr;
  }
  if (deviceContext) {
    ReleaseDC(window, deviceContext);
    deviceContext = nullptr;
  }
  // Cleared before DestroyWindow, which sends messages at once: they then go to DefWindowProcW and
  // not to an object that is being taken down.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  window = nullptr;
  view = nullptr;
}

void Win32OpenGLView::invalidRect(const CRect& rect) {
  if (!window)
    return;
  RECT r;
  r.left = static_cast<LONG>(rect.left);
  r.top = static_cast<LONG>(rect.top);
  r.right = static_cast<LONG>(std::ceil(rect.right));
  r.bottom = static_cast<LONG>(std::ceil(rect.bottom));
  InvalidateRect(window, &r, TRUE);
}

void Win32OpenGLView::viewSizeChanged(const CRect& visibleSize) {
  if (!window)
    return;
  // Keeps a thread that renders under the lock from drawing while the window changes size. A
  // critical section can be entered again by its owner, so a paint sent during SetWindowPos does
  // not block.
  lockContext();
  // No z-order flag: the window moves to the top of its siblings.
  SetWindowPos(window, HWND_TOP, static_cast<int>(visibleSize.left), static_cast<int>(visibleSize.top),
               static_cast<int>(visibleSize.getWidth()), static_cast<int>(visibleSize.getHeight()),
               SWP_NOCOPYBITS | SWP_DEFERERASE);
  unlockContext();
}

bool Win32OpenGLView::makeContextCurrent() {
  if (!renderContext || !deviceContext)
    return false;
  return wglMakeCurrent(deviceContext, renderContext) != FALSE;
}

// Waits until the lock is free, hence the constant true. Calls nest within a thread, and each
// needs its own unlockContext.
bool Win32OpenGLView::lockContext() {
  EnterCriticalSection(&lock);
  return true;
}

bool Win32OpenGLView::unlockContext() {
  LeaveCriticalSection(&lock);
  return true;
}

void Win32OpenGLView::swapBuffers() {
  if (!deviceContext)
    return;
  // Releases the calling thread's current context before the swap. Further OpenGL calls need
  // makeContextCurrent first.
  wglMakeCurrent(deviceContext, nullptr);
  SwapBuffers(deviceContext);
}

LRESULT CALLBACK Win32OpenGLView::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32OpenGLView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_ERASEBKGND)
    return 1;
  if (message == WM_PAINT) {
    self->lockContext();
    if (self->makeContextCurrent() && self->view) {
      RECT r{};
      // Read before DefWindowProcW below, which validates the window and thereby empties the
      // update region. Without that default handling Windows would keep sending WM_PAINT.
      GetUpdateRect(hwnd, &r, FALSE);
      self->view->drawOpenGL(CRect(r.left, r.top, r.right, r.bottom));
    }
    self->unlockContext();
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace QPNGUI
