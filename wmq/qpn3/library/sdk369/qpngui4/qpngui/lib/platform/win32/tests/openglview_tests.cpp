// The OpenGL child view: class life per module, pixel format from the request, and init
// either making one disabled child window (a second init keeps it) or, without OpenGL on
// the display, leaving none.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "qpngui/lib/copenglview.h"
#include "qpngui/lib/platform/win32/win32frame.h"
#include "qpngui/lib/platform/win32/win32openglview.h"
#include "qpngui/lib/platform/win32/win32support.h"
#include "window_fixtures.h"

namespace QPNGUI {
namespace {

class DrawRecorder : public IOpenGLView {
public:
  void drawOpenGL(const CRect& updateRect) override { drawn.push_back(updateRect); }
  void reshape() override {}
  std::vector<CRect> drawn;
};

// Window classes are registered per module, so the lookup has to pass the same instance handle the
// view class uses. GetClassInfoExW needs cbSize filled in beforehand and returns FALSE once the
// class is unregistered.
bool openGLClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetInstance(), Win32OpenGLView::getWindowClassName(), &info) != FALSE;
}

class Win32OpenGLViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = owned(new Win32Frame(&callback, CRect(0, 0, 200, 100), host.hwnd, PlatformType::kHWND));
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use the
    // frame without checking its window again.
    ASSERT_NE(frame->getHWND(), nullptr);
  }
  // Members are destroyed in reverse order: the frame's reference goes first, while the callback
  // and the parent window it was given still exist. Keep the frame declared last.
  test::HostWindow host;
  test::RecordingFrameCallback callback;
  SharedPointer<Win32Frame> frame;
};

TEST_F(Win32OpenGLViewTest, ClassLivesFromTheFirstToTheLastViewObject) {
  // The count is shared by the whole process, so this also requires that earlier tests left no
  // view object alive.
  ASSERT_EQ(Win32OpenGLView::getUseCount(), 0);
  auto first = frame->createPlatformOpenGLView();
  ASSERT_NE(dynamic_cast<Win32OpenGLView*>(first.get()), nullptr);
  EXPECT_TRUE(openGLClassRegistered());
  EXPECT_EQ(std::wstring(Win32OpenGLView::getWindowClassName()).rfind(L"QPNGUI_OpenGL_", 0), 0u);
  auto second = frame->createPlatformOpenGLView();
  EXPECT_EQ(Win32OpenGLView::getUseCount(), 2);
  // Takes the count from 2 to 1. The class has to stay, because the second view may still create a
  // window from it.
  first = nullptr;
  EXPECT_TRUE(openGLClassRegistered());
  second = nullptr;
  EXPECT_EQ(Win32OpenGLView::getUseCount(), 0);
  EXPECT_FALSE(openGLClassRegistered());
}

TEST_F(Win32OpenGLViewTest, SecondInitFailsAndKeepsTheFirstWindow) {
  auto view = owned(new Win32OpenGLView(frame));
  DrawRecorder recorder;
  // Either outcome passes, so the test also runs on machines without OpenGL; each branch checks
  // the window state that belongs to its result.
  if (view->init(&recorder)) {
    HWND window = view->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), frame->getHWND());
    EXPECT_FALSE(IsWindowEnabled(window));  // clicks reach the frame window
    EXPECT_FALSE(view->init(&recorder));
    EXPECT_EQ(view->getWindow(), window);
    EXPECT_TRUE(IsWindow(window));
    // The rectangle gives left, top, right and bottom: 60 - 10 = 50 wide and 50 - 20 = 30 high.
    // GetWindowRect answers in screen coordinates, so just the size is compared.
    view->viewSizeChanged(CRect(10, 20, 60, 50));
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 30);
    view->remove();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(view->getWindow(), nullptr);
  } else {
    // No OpenGL on this display: the window made for the attempt is gone again.
    EXPECT_EQ(view->getWindow(), nullptr);
    EXPECT_EQ(FindWindowExW(frame->getHWND(), nullptr, Win32OpenGLView::getWindowClassName(), nullptr), nullptr);
    EXPECT_FALSE(view->makeContextCurrent());
  }
  // Both branches arrive here without a window. Making the context current then fails, while
  // locking and unlocking still report success.
  EXPECT_FALSE(view->makeContextCurrent());
  EXPECT_TRUE(view->lockContext());
  EXPECT_TRUE(view->unlockContext());
  view->remove();  // nothing without a window
  view->invalidRect(CRect(0, 0, 5, 5));
  view->swapBuffers();
}

TEST(Win32OpenGLPixelFormat, RequestSetsDepthStencilAndDoubleBuffering) {
  const PixelFormat singleBuffered{24, 8, 4, 0};
  const PixelFormat doubleBuffered{16, 0, 0, 1};
  // 0x118 keeps its low byte 0x18 (24) and 0x102 keeps 0x02. The last value, 3, turns on double
  // buffering just as 1 does.
  const PixelFormat wide{0x118, 0x102, 0, 3};  // sizes taken as one byte each
  const struct {
    const PixelFormat* request;
    BYTE depth;
    BYTE stencil;
    bool doubleBuffer;
  } cases[] = {
      {nullptr, 32, 0, true},
      {&singleBuffered, 24, 8, false},
      {&doubleBuffered, 16, 0, true},
      {&wide, 0x18, 0x02, true},
  };
  for (const auto& c : cases) {
    // Needs no view, window or display, so these checks hold even where init fails. A null request
    // is the first case and yields 32 depth bits, no stencil and double buffering.
    const PIXELFORMATDESCRIPTOR f = Win32OpenGLView::describePixelFormat(c.request);
    EXPECT_EQ(f.nSize, 40);
    EXPECT_EQ(f.nVersion, 1);
    EXPECT_EQ(f.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(f.cColorBits, 24);
    EXPECT_EQ(f.cAlphaBits, 0);
    EXPECT_EQ(f.cAccumBits, 0);
    EXPECT_EQ(f.cDepthBits, c.depth);
    EXPECT_EQ(f.cStencilBits, c.stencil);
    EXPECT_EQ((f.dwFlags & PFD_DOUBLEBUFFER) != 0, c.doubleBuffer);
    // Masking first means both bits must be set, while other flags may differ without failing the
    // test.
    EXPECT_EQ(f.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL),
              static_cast<DWORD>(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL));
  }
}

}  // namespace
}  // namespace QPNGUI
