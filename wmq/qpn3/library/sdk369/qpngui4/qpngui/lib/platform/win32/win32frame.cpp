/*
 * Runs the window of an editor and translates between Windows messages and the frame callback. The
 * constructor adopts a top-level window or creates a child; the first child frame of the module
 * sets up OLE, the window class and GDI+, and the last one takes them down. windowProc finds the
 * object through the window's user data, holds a reference and calls handleMessage, which passes
 * paint, key and mouse messages to their methods. Painting goes straight to the window or through
 * a back buffer. A null parentWindow marks the adopted mode, where the window is neither resized
 * nor destroyed here.
 */
#include "win32frame.h"

#include <commctrl.h>
#include <ole2.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "../../cdrawcontext.h"
#include "../../qpnguidebug.h"
#include "../nativemenuplan.h"
#include "gdiplusbitmap.h"
#include "gdiplusdrawcontext.h"
#include "gdiplusglobals.h"
#include "win32dataobject.h"
#include "win32dragcontainer.h"
#include "win32openglview.h"
#include "win32optionmenu.h"
#include "win32support.h"
#include "win32textedit.h"

namespace QPNGUI {

namespace {

// Per module: every plug-in module links the kit and has a class of its own.
wchar_t windowClassName[32];
// Counts child frames, not adopted windows. The step from 0 to 1 sets the module up and the step
// back to 0 takes it down, so constructor and destructor must change it under the same condition.
int32_t windowClassUseCount = 0;
// Read once, when the first child frame sets the module up. GetAsyncKeyState reports physical
// buttons, and getCurrentMouseButtons needs this to name the logical ones.
bool swappedButtons = false;
// Looked at while a frame is constructed; frames that already exist keep the way of drawing they
// started with.
bool forceBackBuffer = false;

constexpr const char* kWindowDestroyedText =
    "This sometimes happens, only when we are currently processing a mouse down event and via a callback into the "
    "host the window gets destroyed. Otherwise this should never get called. We are the owner of the window and we "
    "are responsible of destroying it.\n";

// The top-level ancestor of parent is layered: the frame window lets the mouse through.
bool layeredAncestor(HWND parent) {
  HWND w = parent;
  while (w) {
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    if (!GetWindowInfo(w, &info))
      return false;  // a window that cannot be asked ends the walk
    // Child windows are climbed through; the first window without WS_CHILD decides. A null parent
    // gives false.
    if (info.dwStyle & WS_CHILD) {
      w = GetParent(w);
      continue;
    }
    return (info.dwExStyle & WS_EX_LAYERED) != 0;
  }
  return false;
}

CPoint pointFromLParam(LPARAM lParam) {
  // The halves are read as signed, since coordinates go negative left of or above the window while
  // the mouse is captured: 0xFFFB becomes -5, not 65531.
  return CPoint(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
}

CButtonState buttonsFromWParam(WPARAM wParam) {
  CButtonState buttons;
  if (wParam & MK_LBUTTON)
    buttons |= CButtonState::kLButton;
  if (wParam & MK_RBUTTON)
    buttons |= CButtonState::kRButton;
  if (wParam & MK_MBUTTON)
    buttons |= CButtonState::kMButton;
  if (wParam & MK_XBUTTON1)
    buttons |= CButtonState::kButton4;
  if (wParam & MK_XBUTTON2)
    buttons |= CButtonState::kButton5;
  if (wParam & MK_CONTROL)
    buttons |= CButtonState::kControl;
  if (wParam & MK_SHIFT)
    buttons |= CButtonState::kShift;
  // The message flags have no bit for Alt, so the keyboard is asked.
  if (GetAsyncKeyState(VK_MENU) < 0)
    buttons |= CButtonState::kAlt;
  return buttons;
}

// The tooltip tool record has the build's own size.
static_assert(sizeof(TTTOOLINFOW) == (sizeof(void*) == 8 ? 72 : 48));

RECT windowsRect(const CRect& r) {
  // Left and top cut to whole numbers, right and bottom rounded up.
  RECT out;
  out.left = static_cast<LONG>(r.left);
  out.top = static_cast<LONG>(r.top);
  out.right = static_cast<LONG>(std::ceil(r.right));
  out.bottom = static_cast<LONG>(std::ceil(r.bottom));
  return out;
}

// The caller gets a context it must give back with forget, as setSize and the destructor do with
// backBuffer.
COffscreenContext* makeBitmapContext(CCoord width, CCoord height) {
  auto bitmap = owned(new GdiplusBitmap(CPoint(width, height)));
  // The context keeps its own reference to the bitmap.
  return new GdiplusDrawContext(bitmap.get());
}

}  // namespace

const wchar_t* Win32Frame::getWindowClassName() { return windowClassName; }
int32_t Win32Frame::getWindowClassUseCount() { return windowClassUseCount; }
void Win32Frame::setForceBackBuffer(bool state) { forceBackBuffer = state; }

Win32Frame::Win32Frame(IPlatformFrameCallback* frameCallback, const CRect& size, HWND parent, PlatformType parentType)
    : frame(frameCallback) {
  // An adopted window gets no class, user data or drop target from here, and it is not counted.
  // parentWindow stays null, which the other methods test to recognise this mode.
  if (parentType == PlatformType::kHWNDTopLevel) {
    window = parent;
    setMouseCursor(kCursorDefault);
    return;
  }
  parentWindow = parent;
  if (windowClassUseCount++ == 0) {
    // Needed before RegisterDragDrop below, and it also initialises COM on this thread for
    // resolving shell links.
    OleInitialize(nullptr);
    // The module's instance handle goes into the name, so two modules in one process do not
    // collide over the global class.
    wsprintfW(windowClassName, L"QPNGUI%p", static_cast<void*>(GetInstance()));
    WNDCLASSW windowClass{};
    windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetInstance();
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = windowClassName;
    RegisterClassW(&windowClass);
    swappedButtons = GetSystemMetrics(SM_SWAPBUTTON) > 0;
    // The tooltip window class.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    GDIPlusGlobals::enter();
  }

  DWORD exStyle = 0;
  if (layeredAncestor(parentWindow))
    exStyle |= WS_EX_TRANSPARENT;
  // A composited window is double-buffered by Windows. Without that style the frame keeps a back
  // buffer of its own, and a non-null backBuffer is what paint and setSize go by.
  if (isWindowsVistaOrLater() && !forceBackBuffer)
    exStyle |= WS_EX_COMPOSITED;
  else
    backBuffer = makeBitmapContext(size.getWidth(), size.getHeight());

  window = CreateWindowExW(exStyle, windowClassName, L"Window", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           0, 0, static_cast<int>(size.getWidth()), static_cast<int>(size.getHeight()), parentWindow,
                           nullptr, GetInstance(), nullptr);
  if (window) {
    // Set after creation, so messages sent during CreateWindowExW find no object and go to
    // DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // OLE holds the target while it is registered; a failed registration frees it here.
    auto* dropTarget = new CDropTarget(this);
    // The count goes 0 to 1 here, to 2 when OLE registers the target, and back to 1 with the
    // Release below. If registration fails, that Release takes it to 0 and deletes the target.
    dropTarget->AddRef();
    RegisterDragDrop(window, dropTarget);
    dropTarget->Release();
  }
  setMouseCursor(kCursorDefault);
}

Win32Frame::~Win32Frame() {
  updateRegionBuffer.reset();
  updateRegionBufferSize = 0;
  // The drawing contexts must go before GDIPlusGlobals::exit at the end of this destructor.
  if (deviceContext) {
    deviceContext->forget();
    deviceContext = nullptr;
  }
  if (tooltipWindow) {
    DestroyWindow(tooltipWindow);
    tooltipWindow = nullptr;
  }
  if (backBuffer) {
    backBuffer->forget();
    backBuffer = nullptr;
  }
  if (!parentWindow)
    return;  // top-level mode: the adopted window stays as it is
  if (window) {
    // Revoked while the window still exists, which makes OLE drop its reference to the target; the
    // target holds a plain pointer to this frame.
    RevokeDragDrop(window);
    // Cleared before DestroyWindow: the messages it sends would otherwise reach windowProc, which
    // would take a new reference to an object already being destroyed.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    window = nullptr;
  }
  // Reached in child mode alone, matching the increment in the constructor.
  if (--windowClassUseCount == 0) {
    GDIPlusGlobals::exit();
    UnregisterClassW(windowClassName, GetInstance());
    OleUninitialize();
  }
}

// ---- questions and settings ----

bool Win32Frame::getGlobalPosition(CPoint& pos) const {
  RECT r{};
  GetWindowRect(window, &r);
  pos = CPoint(r.left, r.top);
  return true;
}

bool Win32Frame::setSize(const CRect& newSize) {
  // Made for the old size; paint creates a new one when it is next needed.
  if (deviceContext) {
    deviceContext->forget();
    deviceContext = nullptr;
  }
  // Replaced when one was in use, so a composited frame stays without a back buffer.
  if (backBuffer) {
    backBuffer->forget();
    backBuffer = createOffscreenContext(newSize.getWidth(), newSize.getHeight(), 1.);
  }
  if (parentWindow) {
    // The flags suppress redrawing and the copying of old pixels, so the invalidation that follows
    // has to ask for the paint.
    SetWindowPos(window, nullptr, static_cast<int>(newSize.left), static_cast<int>(newSize.top),
                 static_cast<int>(newSize.getWidth()), static_cast<int>(newSize.getHeight()),
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOCOPYBITS | SWP_DEFERERASE);
    invalidRect(newSize);
  }
  return true;
}

bool Win32Frame::getSize(CRect& size) const {
  RECT r{};
  GetWindowRect(window, &r);
  // The corner goes from screen to window to parent coordinates: a parent whose client area starts
  // at (100, 200) and a window at (110, 220) give (10, 20). Width and height are the same in
  // either system and come straight from the screen rectangle.
  POINT topLeft{r.left, r.top};
  MapWindowPoints(HWND_DESKTOP, window, &topLeft, 1);
  MapWindowPoints(window, GetParent(window), &topLeft, 1);
  size.left = topLeft.x;
  size.top = topLeft.y;
  size.right = size.left + (r.right - r.left);
  size.bottom = size.top + (r.bottom - r.top);
  return true;
}

bool Win32Frame::getCurrentMousePosition(CPoint& mousePosition) const {
  POINT p{};
  GetCursorPos(&p);
  mousePosition = CPoint(p.x, p.y);
  // Without a window the position stays in screen coordinates, and false tells the caller so.
  if (!window)
    return false;
  RECT r{};
  GetWindowRect(window, &r);
  mousePosition.offset(-r.left, -r.top);
  return true;
}

bool Win32Frame::getCurrentMouseButtons(CButtonState& buttons) const {
  // The state is that of the physical button: with swapped buttons, the physical left one is
  // reported as right.
  if (GetAsyncKeyState(VK_LBUTTON) < 0)
    buttons |= swappedButtons ? CButtonState::kRButton : CButtonState::kLButton;
  if (GetAsyncKeyState(VK_MBUTTON) < 0)
    buttons |= CButtonState::kMButton;
  if (GetAsyncKeyState(VK_RBUTTON) < 0)
    buttons |= swappedButtons ? CButtonState::kLButton : CButtonState::kRButton;
  if (GetAsyncKeyState(VK_SHIFT) < 0)
    buttons |= CButtonState::kShift;
  if (GetAsyncKeyState(VK_CONTROL) < 0)
    buttons |= CButtonState::kControl;
  if (GetAsyncKeyState(VK_MENU) < 0)
    buttons |= CButtonState::kAlt;
  return true;
}

bool Win32Frame::setMouseCursor(CCursorType type) {
  LPCWSTR id = reinterpret_cast<LPCWSTR>(IDC_ARROW);
  switch (type) {
    case kCursorWait: id = reinterpret_cast<LPCWSTR>(IDC_WAIT); break;
    case kCursorHSize: id = reinterpret_cast<LPCWSTR>(IDC_SIZEWE); break;
    case kCursorVSize: id = reinterpret_cast<LPCWSTR>(IDC_SIZENS); break;
    case kCursorSizeAll: id = reinterpret_cast<LPCWSTR>(IDC_SIZEALL); break;
    case kCursorNESWSize: id = reinterpret_cast<LPCWSTR>(IDC_SIZENESW); break;
    case kCursorNWSESize: id = reinterpret_cast<LPCWSTR>(IDC_SIZENWSE); break;
    case kCursorNotAllowed: id = reinterpret_cast<LPCWSTR>(IDC_NO); break;
    case kCursorHand: id = reinterpret_cast<LPCWSTR>(IDC_HAND); break;
    default: break;  // the default, copy and unknown cursors are the arrow
  }
  // The cursor belongs to the window class, so the child frames of this module share the one set
  // last. Windows applies it when the mouse next moves over the window.
  SetClassLongPtrW(window, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, id)));
  return true;
}

bool Win32Frame::invalidRect(const CRect& rect) {
  if (inPaint)
    return false;  // drawing must not schedule another paint of itself
  // An empty rectangle counts as done and schedules nothing.
  if (rect.right <= rect.left || rect.top >= rect.bottom)
    return true;
  const RECT r = windowsRect(rect);
  InvalidateRect(window, &r, TRUE);
  return true;
}

// False tells the caller that nothing was moved on screen.
bool Win32Frame::scrollRect(const CRect&, const CPoint&) { return false; }

void Win32Frame::setClipboard(IDataPackage*) {}

SharedPointer<IDataPackage> Win32Frame::getClipboard() { return nullptr; }

// Climbs from the frame to the outermost window that still wraps it closely. The climb ends at a
// window with a caption, at one without a parent, or below a parent that differs by more than 60
// pixels in width or height. Null comes back when there is no frame window.
HWND Win32Frame::getOuterWindow() const {
  RECT reference{};
  GetWindowRect(window, &reference);
  const LONG width = reference.right - reference.left;
  const LONG height = reference.bottom - reference.top;
  for (HWND w = window; w;) {
    HWND parent = GetParent(w);
    if ((GetWindowLongW(w, GWL_STYLE) & WS_CAPTION) || !parent)
      return w;
    RECT r{};
    GetWindowRect(parent, &r);
    // Measured against the frame, not the previous step, so small margins do not add up. For an
    // 800 by 600 frame, a parent of 850 by 650 is entered, and a grandparent of 900 by 700 ends
    // the climb at that parent.
    if (std::abs((r.right - r.left) - width) > 60 || std::abs((r.bottom - r.top) - height) > 60)
      return w;
    w = parent;
  }
  return nullptr;
}

// ---- tooltips ----

bool Win32Frame::showTooltip(const CRect& rect, UTF8StringPtr utf8Text) {
  // The tooltip window is made on first use and kept until the destructor. It holds a single tool
  // with id 0, which later calls find again by window and id.
  if (!tooltipWindow) {
    if (!window)
      return false;
    tooltipWindow = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, nullptr, nullptr, GetInstance(), nullptr);
    if (!tooltipWindow)
      return false;
    // The record's size is the build's own (72 bytes on x64, 48 on x86).
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // Lets the tooltip control watch the mouse messages of the frame window by itself.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = 0;
    tool.hinst = GetInstance();
    wchar_t placeholder[] = L"This is a tooltip";
    tool.lpszText = placeholder;
    if (!SendMessageW(tooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
      // Undone, so that the next call starts over instead of finding a window without its tool.
      DestroyWindow(tooltipWindow);
      tooltipWindow = nullptr;
      return false;
    }
  }
  // The two characters backslash and n (not a line feed) break the line.
  std::string text = utf8Text ? utf8Text : "";
  // The search goes on behind the inserted pair. Both the mark and its replacement are two
  // characters long, so at + 2 is the first character not yet looked at.
  for (std::string::size_type at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
    text.replace(at, 2, "\r\n");
  UTF8StringHelper wide(text.c_str());
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = window;
  tool.uId = 0;
  tool.rect.left = static_cast<LONG>(rect.left);
  tool.rect.top = static_cast<LONG>(rect.top);
  tool.rect.right = static_cast<LONG>(rect.right);
  tool.rect.bottom = static_cast<LONG>(rect.bottom);
  tool.lpszText = const_cast<wchar_t*>(wide.getWideString());
  // Setting a maximum width is what makes the control honour line breaks.
  SendMessageW(tooltipWindow, TTM_SETMAXTIPWIDTH, 0, 0);
  SendMessageW(tooltipWindow, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 2000);
  // Text and rectangle are brought up to date first, so the popup does not show the previous tip.
  SendMessageW(tooltipWindow, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltipWindow, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltipWindow, TTM_POPUP, 0, 0);
  return true;
}

bool Win32Frame::hideTooltip() {
  if (tooltipWindow) {
    // The text is taken away as well as the popup hidden; the window and its tool remain for the
    // next showTooltip.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window;
    tool.uId = 0;
    tool.lpszText = nullptr;
    SendMessageW(tooltipWindow, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltipWindow, TTM_POP, 0, 0);
  }
  return true;
}

// ---- native objects ----

SharedPointer<IPlatformTextEdit> Win32Frame::createPlatformTextEdit(IPlatformTextEditCallback* textEdit) {
  return owned(new Win32TextEdit(window, textEdit));
}

SharedPointer<IPlatformOptionMenu> Win32Frame::createPlatformOptionMenu() {
  return owned(new Win32OptionMenu(window));
}

SharedPointer<IPlatformOpenGLView> Win32Frame::createPlatformOpenGLView() {
  return owned(new Win32OpenGLView(this));
}

// Null tells the caller that this platform offers no native layers.
SharedPointer<IPlatformViewLayer> Win32Frame::createPlatformViewLayer(IPlatformViewLayerDelegate*,
                                                                      IPlatformViewLayer*) {
  return nullptr;
}

// The scale factor is not used: the bitmap has exactly the given width and height.
COffscreenContext* Win32Frame::createOffscreenContext(CCoord width, CCoord height, double) {
  return makeBitmapContext(width, height);
}

// Offset and drag bitmap are not used, so both overloads start the same drag.
DragResult Win32Frame::doDrag(IDataPackage* source, const CPoint&, CBitmap*) { return doWin32DragAndDrop(source); }

DragResult Win32Frame::doDrag(IDataPackage* source) { return doWin32DragAndDrop(source); }

// ---- window procedure ----

LRESULT CALLBACK Win32Frame::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32Frame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // True while the window is being created and again once the destructor has cleared the user
  // data.
  if (!self)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  // A frame that the host releases from inside a callback lives until the message is done.
  SharedPointer<Win32Frame> keep(self);
  return self->handleMessage(hwnd, message, wParam, lParam);
}

// Messages dealt with completely return from their case; those that break go on to DefWindowProcW
// as well.
LRESULT Win32Frame::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      printDebugMessage("%s", kWindowDestroyedText);
      // The destructor clears the user data first, so this runs when someone else destroys the
      // window. The null keeps later code from using the dead handle.
      if (parentWindow)
        window = nullptr;  // the window is gone
      break;
    case WM_SETFOCUS:
      frame->platformOnActivate(true);
      break;
    case WM_KILLFOCUS: {
      // The remembered window counts for one spell of focus; the next mouse down records it anew.
      oldFocusWindow = nullptr;
      // Focus moving into a child such as the native edit keeps the frame active.
      HWND focus = reinterpret_cast<HWND>(wParam);
      // wParam is the window that receives the focus. When it is null, as when another program
      // takes over, the parent is null too and the frame is deactivated.
      if (GetParent(focus) != window)
        frame->platformOnActivate(false);
      break;
    }
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased. paint clears each rectangle itself, and erasing here
      // first would flicker.
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
      return onKey(hwnd, message, wParam, lParam);
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) {
        // The native edit learns of its changes through its own procedure.
        HWND control = reinterpret_cast<HWND>(lParam);
        // Windows sends EN_CHANGE to the parent of the control, so it is handed back to the
        // control's current procedure.
        auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
        if (procedure)
          CallWindowProcW(procedure, control, WM_COMMAND, wParam, lParam);
      }
      break;
    case WM_MOUSEMOVE:
      onMouseMove(wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK:
      onMouseDown(message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
      onMouseUp(message, wParam, lParam);
      return 0;
    case WM_MOUSELEAVE:
      onMouseLeave();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32Frame::paint() {
  // The exact update region is copied before BeginPaint, which marks the window as valid and
  // empties it.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (GetUpdateRgn(window, region, FALSE) == NULLREGION) {
    DeleteObject(region);
    return;
  }
  // From here to the end of the method invalidRect refuses, so drawing code cannot trigger the
  // next paint.
  inPaint = true;
  PAINTSTRUCT ps{};
  if (BeginPaint(window, &ps)) {
    const CRect updateRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    CRect frameRect;
    getSize(frameRect);
    frameRect.moveTo(CPoint(0, 0));
    // Created on demand, at the first paint and after each setSize. It is needed with a back
    // buffer too, as the target of the final copy.
    if (!deviceContext)
      deviceContext = new GdiplusDrawContext(window, frameRect);
    deviceContext->setClipRect(updateRect);
    CDrawContext* drawContext = backBuffer ? static_cast<CDrawContext*>(backBuffer) : deviceContext;
    drawContext->beginDraw();
    // The first call, without a buffer, returns the number of bytes needed.
    const DWORD dataSize = GetRegionData(region, 0, nullptr);
    if (dataSize != 0) {
      // The buffer grows and is never shrunk between paints, so most paints need no allocation.
      if (updateRegionBufferSize < dataSize) {
        updateRegionBuffer.reset(new uint8_t[dataSize]);
        updateRegionBufferSize = dataSize;
      }
      auto* data = reinterpret_cast<RGNDATA*>(updateRegionBuffer.get());
      if (GetRegionData(region, dataSize, data) != 0) {
        const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
        if (data->rdh.nCount > 0) {
          // Drawing goes rectangle by rectangle: two small controls in opposite corners cost two
          // small draws, not one over the bounding rectangle that ps.rcPaint gives.
          for (DWORD i = 0; i < data->rdh.nCount; ++i) {
            const CRect r(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
            drawContext->clearRect(r);
            frame->platformDrawRect(drawContext, r);
          }
        } else {
          frame->platformDrawRect(drawContext, updateRect);
        }
      }
    }
    drawContext->endDraw();
    // Everything was drawn off screen, so the finished picture reaches the window in one copy of
    // the bounding rectangle.
    if (backBuffer) {
      deviceContext->beginDraw();
      deviceContext->clearRect(updateRect);
      backBuffer->copyFrom(deviceContext, updateRect, CPoint(updateRect.left, updateRect.top));
      deviceContext->endDraw();
    }
  }
  EndPaint(window, &ps);
  DeleteObject(region);
  inPaint = false;
}

LRESULT Win32Frame::onKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  KeyCode key;
  if (GetAsyncKeyState(VK_SHIFT) < 0)
    key.modifier |= MODIFIER_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL) < 0)
    key.modifier |= MODIFIER_CONTROL;
  if (GetAsyncKeyState(VK_MENU) < 0)
    key.modifier |= MODIFIER_ALTERNATE;
  key.virt = frameVirtualKeyFromWindows(static_cast<uint32_t>(wParam));
  // Zero means the key has no counterpart in the kit; the callback is skipped and the key goes on
  // to the host.
  if (key.virt != 0) {
    const bool handled = message == WM_KEYDOWN ? frame->platformOnKeyDown(key) : frame->platformOnKeyUp(key);
    if (handled)
      return 0;
  }
  // Keys the editor does not use go to the host window that had the focus before.
  if (oldFocusWindow && IsWindow(oldFocusWindow)) {
    auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(oldFocusWindow, GWLP_WNDPROC));
    // A window with this same procedure is left out, since the key would come straight back into
    // this method.
    if (procedure && procedure != windowProc)
      return CallWindowProcW(procedure, oldFocusWindow, message, wParam, lParam);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32Frame::onMouseDown(UINT message, WPARAM wParam, LPARAM lParam) {
  CButtonState buttons = buttonsFromWParam(wParam);
  if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK ||
      message == WM_XBUTTONDBLCLK)
    buttons |= CButtonState::kDoubleClick;
  // SetFocus returns the window that had the focus. If that is the frame itself, the host window
  // remembered earlier is kept, so a second click does not lose it.
  HWND previous = SetFocus(window);
  if (previous != window)
    oldFocusWindow = previous;
  CPoint where = pointFromLParam(lParam);
  // Capture lets a drag continue outside the window. The callback may have destroyed the window,
  // which sets the member to null, so it is tested afterwards.
  if (frame->platformOnMouseDown(where, buttons) == kMouseEventHandled && window)
    SetCapture(window);
}

void Win32Frame::onMouseUp(UINT message, WPARAM wParam, LPARAM lParam) {
  // Releasing the left button with Ctrl held arrives with Ctrl alone; the left button is added
  // below, so the callback learns which button it was.
  CButtonState buttons = buttonsFromWParam(wParam);
  // The released button is no longer in wParam.
  if (message == WM_LBUTTONUP)
    buttons |= CButtonState::kLButton;
  else if (message == WM_RBUTTONUP)
    buttons |= CButtonState::kRButton;
  else if (message == WM_MBUTTONUP)
    buttons |= CButtonState::kMButton;
  CPoint where = pointFromLParam(lParam);
  frame->platformOnMouseUp(where, buttons);
  // Ends the capture from onMouseDown. It runs whatever the callback returned, and on the release
  // of any button.
  ReleaseCapture();
}

void Win32Frame::onMouseMove(WPARAM wParam, LPARAM lParam) {
  const CButtonState buttons = buttonsFromWParam(wParam);
  // Windows reports a leave once per request, so tracking is asked for on the first move inside
  // and again after onMouseLeave has reset the flag.
  if (!mouseInside) {
    mouseInside = true;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    track.dwHoverTime = 0;
    TrackMouseEvent(&track);
  }
  CPoint where = pointFromLParam(lParam);
  frame->platformOnMouseMoved(where, buttons);
}

void Win32Frame::onMouseLeave() {
  // The leave message carries neither position nor buttons, so both are asked for; the position
  // normally lies outside the window by now.
  CPoint where;
  getCurrentMousePosition(where);
  CButtonState buttons;
  getCurrentMouseButtons(buttons);
  frame->platformOnMouseExited(where, buttons);
  mouseInside = false;
}

}  // namespace QPNGUI
