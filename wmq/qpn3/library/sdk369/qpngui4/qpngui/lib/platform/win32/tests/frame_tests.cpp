// The Win32 frame window: class life per module, messages reaching a real CFrame,
// invalidation, painting by update-region rectangles, tooltips, cursors and size.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qpngui/lib/cdrawcontext.h"
#include "qpngui/lib/cframe.h"
#include "qpngui/lib/platform/win32/gdiplusglobals.h"
#include "qpngui/lib/platform/win32/win32frame.h"
#include "qpngui/lib/platform/win32/win32support.h"
#include "window_fixtures.h"

namespace QPNGUI {
namespace {

using test::HostWindow;
using test::pointParam;
using test::RecordingFrameCallback;

// Asks Windows itself, independent of the frame's own use counter. Window classes belong to a
// module, so the lookup needs the same instance handle that the registration uses.
bool classRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetInstance(), Win32Frame::getWindowClassName(), &info) != FALSE;
}

// The window class and one use of GDI+ are shared by all frames of the module. The first frame
// takes both, later ones only raise the counter, and the last one to go gives both back.
TEST(Win32FrameClass, RegisteredWithTheFirstFrameOfTheModuleAndRemovedWithTheLast) {
  HostWindow host;
  RecordingFrameCallback callback;
  // Compared as a difference, because GDI+ may already be in use when this test starts.
  const int32_t gdiplusBefore = GDIPlusGlobals::getUseCount();
  ASSERT_EQ(Win32Frame::getWindowClassUseCount(), 0);

  auto first = owned(new Win32Frame(&callback, CRect(0, 0, 100, 50), host.hwnd, PlatformType::kHWND));
  ASSERT_NE(first->getHWND(), nullptr);
  EXPECT_TRUE(classRegistered());
  // rfind with position 0 tests for a prefix: the class name must begin with these letters, and
  // whatever follows is left open.
  EXPECT_EQ(std::wstring(Win32Frame::getWindowClassName()).rfind(L"QPNGUI", 0), 0u);
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), gdiplusBefore + 1);
  EXPECT_EQ(GetParent(first->getHWND()), host.hwnd);

  auto second = owned(new Win32Frame(&callback, CRect(0, 0, 100, 50), host.hwnd, PlatformType::kHWND));
  EXPECT_EQ(Win32Frame::getWindowClassUseCount(), 2);
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), gdiplusBefore + 1);  // the second only counts

  // The handle is kept because the frame can no longer be asked once it is gone.
  HWND firstWindow = first->getHWND();
  first = nullptr;
  EXPECT_FALSE(IsWindow(firstWindow));
  EXPECT_TRUE(classRegistered());
  second = nullptr;
  EXPECT_EQ(Win32Frame::getWindowClassUseCount(), 0);
  // Windows refuses to remove a class while one of its windows exists, so this also shows that
  // both windows were destroyed before the class was.
  EXPECT_FALSE(classRegistered());
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), gdiplusBefore);
}

// In this mode the host's window itself serves as the frame window. The frame creates none, so it
// needs no class, reports no parent and must leave the window alive when it goes.
TEST(Win32FrameClass, TopLevelModeAdoptsTheWindowAndRegistersNothing) {
  HostWindow host;
  RecordingFrameCallback callback;
  auto frame = owned(new Win32Frame(&callback, CRect(0, 0, 100, 50), host.hwnd, PlatformType::kHWNDTopLevel));
  EXPECT_EQ(frame->getHWND(), host.hwnd);
  EXPECT_EQ(frame->getParentHWND(), nullptr);
  EXPECT_EQ(Win32Frame::getWindowClassUseCount(), 0);
  EXPECT_FALSE(classRegistered());
  frame = nullptr;
  EXPECT_TRUE(IsWindow(host.hwnd));
  EXPECT_EQ(Win32Frame::getWindowClassUseCount(), 0);
}

TEST(Win32FrameClass, LayeredTopLevelAncestorMakesTheFrameTransparent) {
  for (const DWORD exStyle : {DWORD{0}, DWORD{WS_EX_LAYERED}}) {
    HostWindow host(600, 400, exStyle);
    // The child between host and frame is not layered itself, so the frame has to look past its
    // direct parent up to the top-level window to find the style.
    HWND child = CreateWindowExW(0, L"XhTestHost", L"child", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host.hwnd,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    RecordingFrameCallback callback;
    auto frame = owned(new Win32Frame(&callback, CRect(0, 0, 100, 50), child, PlatformType::kHWND));
    const LONG_PTR style = GetWindowLongPtrW(frame->getHWND(), GWL_EXSTYLE);
    // Both host kinds are tried, so the transparent style has to follow the ancestor and may not
    // be set for every frame.
    EXPECT_EQ((style & WS_EX_TRANSPARENT) != 0, exStyle != 0) << exStyle;
  }
}

// Window creation fails here, and every call must then give a plain answer: false or null where a
// window would be needed, and true for an invalidation, which has nothing to do.
TEST(Win32FrameClass, WithoutAWindowTheFrameAnswersSafely) {
  // A parent that no longer exists: the ancestor walk ends and no window is made.
  HWND gone = nullptr;
  {
    HostWindow host;
    gone = host.hwnd;
  }
  RecordingFrameCallback callback;
  auto frame = owned(new Win32Frame(&callback, CRect(0, 0, 100, 50), gone, PlatformType::kHWND));
  EXPECT_EQ(frame->getHWND(), nullptr);
  CPoint where;
  EXPECT_FALSE(frame->getCurrentMousePosition(where));
  EXPECT_FALSE(frame->showTooltip(CRect(0, 0, 10, 10), "tip"));
  EXPECT_TRUE(frame->invalidRect(CRect(0, 0, 10, 10)));
  EXPECT_EQ(frame->getClipboard(), nullptr);
  EXPECT_FALSE(frame->scrollRect(CRect(0, 0, 10, 10), CPoint(1, 1)));
  EXPECT_EQ(frame->createPlatformViewLayer(nullptr), nullptr);
  frame = nullptr;
  // The counter must balance even for a frame that got no window.
  EXPECT_EQ(Win32Frame::getWindowClassUseCount(), 0);
}

// ---- a real CFrame on the frame window ----

struct Press {
  // Position and button bits exactly as the view's handler received them.
  CPoint where;
  uint32_t buttons;
};

// Stands in the frame as its only view and writes down what reaches it: mouse events, hover
// changes and the rectangles it is asked to draw. Two optional callbacks let a test act in the
// middle of a mouse down or a paint.
class ProbeView : public CView {
public:
  explicit ProbeView(const CRect& r) : CView(r) {}

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    downs.push_back({where, buttons.getButtonState()});
    // The event is recorded first and no member is used afterwards, because the callback may close
    // the frame and with it release this view.
    if (onDown)
      onDown();
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override {
    ups.push_back({where, buttons.getButtonState()});
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
    moves.push_back({where, buttons.getButtonState()});
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override {
    ++entered;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override {
    ++exited;
    return kMouseEventHandled;
  }
  void drawRect(CDrawContext* context, const CRect& update) override {
    drawn.push_back(update);
    // Runs while the window is still painting, which is what the test of refused invalidation
    // needs.
    if (duringDraw)
      duringDraw();
    // Alpha 0 is the default and means no fill, so tests that only count rectangles leave the
    // window's colours alone.
    if (fill.alpha != 0) {
      context->setFillColor(fill);
      context->drawRect(update, kDrawFilled);
    }
    CView::drawRect(context, update);
  }

  std::vector<Press> downs, ups, moves;
  std::vector<CRect> drawn;
  int entered{0};
  int exited{0};
  std::function<void()> onDown;
  std::function<void()> duringDraw;
  CColor fill{0, 0, 0, 0};  // painted over each drawn rectangle unless transparent
};

// Opens a real CFrame with one ProbeView inside a host window, so that messages take the full way
// from the window procedure to the view. Tests call open() themselves, since some first choose the
// back buffer, and TearDown closes what is still open.
class Win32FrameWithCFrame : public ::testing::Test {
protected:
  void open(bool backBuffer = false) {
    // Has to be chosen before frame->open(), which creates the platform window. It is a static
    // setting, so it is switched off again afterwards for the frames that follow.
    Win32Frame::setForceBackBuffer(backBuffer);
    // Held by plain pointer: the frame is ended with close() and not deleted here, and the view
    // belongs to it once added.
    frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
    view = new ProbeView(CRect(0, 0, 200, 100));
    frame->addView(view);
    ASSERT_TRUE(frame->open(host.hwnd));
    Win32Frame::setForceBackBuffer(false);
    platform = dynamic_cast<Win32Frame*>(frame->getPlatformFrame());
    ASSERT_NE(platform, nullptr);
    hwnd = platform->getHWND();
    ASSERT_NE(hwnd, nullptr);
    // Works off the messages that opening has queued, such as the first paint, so that they do not
    // mix with those a test sends.
    test::pumpMessages();
  }
  // The pointer is null when the test has closed the frame itself or open() was not called;
  // closing twice is avoided that way.
  void TearDown() override {
    if (frame)
      frame->close();
    test::pumpMessages();
  }

  // Gives the bounding rectangle of what is waiting to be painted, in client coordinates. FALSE
  // keeps the query from erasing the background.
  RECT updateRect() const {
    RECT r{};
    GetUpdateRect(hwnd, &r, FALSE);
    return r;
  }

  HostWindow host;
  CFrame* frame{nullptr};
  ProbeView* view{nullptr};
  Win32Frame* platform{nullptr};
  HWND hwnd{nullptr};
};

TEST_F(Win32FrameWithCFrame, ButtonReleaseAddsTheReleasedButton) {
  open();
  const struct {
    UINT down, up;
    WPARAM downState, upState;
    uint32_t expected;
  } cases[] = {
      // The released button is gone from wParam; only it is added.
      {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0, CButtonState::kRButton},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_RBUTTON, MK_RBUTTON,
       CButtonState::kLButton | CButtonState::kRButton},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, MK_SHIFT | MK_CONTROL,
       CButtonState::kMButton | CButtonState::kShift | CButtonState::kControl},
      {WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON1, MK_XBUTTON2, CButtonState::kButton5},
  };
  for (const auto& c : cases) {
    // Emptied in each pass, so exactly one release must arrive per case.
    view->ups.clear();
    SendMessageW(hwnd, c.down, c.downState, pointParam(10, 20));
    SendMessageW(hwnd, c.up, c.upState, pointParam(10, 20));
    ASSERT_EQ(view->ups.size(), 1u) << c.up;
    // On release Windows lists in wParam only the buttons still down. Letting go of the left
    // button with the right one held must therefore report both, and Shift and Control are carried
    // over.
    EXPECT_EQ(view->ups[0].buttons, c.expected) << c.up;
  }
}

// A double click arrives as an ordinary mouse down with an extra flag. The press also takes
// capture and keyboard focus, so that a drag keeps reporting when it leaves the window.
TEST_F(Win32FrameWithCFrame, MouseDownCapturesAndPointsAreSigned) {
  open();
  EXPECT_EQ(SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, pointParam(12, 34)), 0);
  ASSERT_EQ(view->downs.size(), 1u);
  EXPECT_EQ(view->downs[0].buttons, CButtonState::kLButton | CButtonState::kDoubleClick);
  EXPECT_EQ(view->downs[0].where, CPoint(12, 34));
  EXPECT_EQ(GetCapture(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
  // Coordinates are signed 16-bit: a drag past the left edge stays negative.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, pointParam(-3, 5));
  ASSERT_FALSE(view->moves.empty());
  // Read as unsigned, -3 would turn into 65533 and throw the drag far to the right.
  EXPECT_EQ(view->moves.back().where, CPoint(-3, 5));
  EXPECT_EQ(view->moves.back().buttons, CButtonState::kLButton);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, pointParam(-3, 5));
  // The release has to end the capture, or the host would get no more mouse input.
  EXPECT_NE(GetCapture(), hwnd);
}

TEST_F(Win32FrameWithCFrame, MouseLeaveEndsTheHoverAndTheNextMoveStartsAnother) {
  open();
  // The second round is the point: entering again is only reported if the leave message has really
  // reset the hover state.
  for (int round = 1; round <= 2; ++round) {
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, pointParam(10, 10));
    EXPECT_EQ(view->entered, round);
    SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(view->exited, round);
  }
}

// Answers 1 for Escape, meaning handled, and -1 for other keys, so that one hook covers both the
// key that stays and the key that is passed on. It also notes which keys the frame offered.
class KeyHook : public IKeyboardHook {
public:
  int32_t onKeyDown(const KeyCode& code, CFrame*) override {
    seen.push_back(code.virt);
    return code.virt == VKEY_ESCAPE ? 1 : -1;
  }
  int32_t onKeyUp(const KeyCode&, CFrame*) override { return -1; }
  std::vector<uint8_t> seen;
};

TEST_F(Win32FrameWithCFrame, KeysTheEditorDoesNotUseGoToTheWindowThatHadTheFocus) {
  open();
  KeyHook hook;
  frame->registerKeyboardHook(&hook);
  HWND hostChild = host.makeChild();
  // The focus starts in a window of the host, so the click that follows takes it from there and
  // the frame has a window to pass unused keys to.
  SetFocus(hostChild);
  ASSERT_EQ(GetFocus(), hostChild);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, pointParam(5, 5));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, pointParam(5, 5));
  ASSERT_EQ(GetFocus(), hwnd);

  // A letter is not in the frame's table; the host window's answer comes back.
  EXPECT_EQ(SendMessageW(hwnd, WM_KEYDOWN, 'A', 0), 77);
  // A known key that nobody handles goes the same way.
  EXPECT_EQ(SendMessageW(hwnd, WM_KEYDOWN, VK_NEXT, 0), 77);
  // A handled key stays.
  EXPECT_EQ(SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0), 0);
  // Escape is missing because it was handled.
  EXPECT_EQ(host.keys, (std::vector<UINT>{'A', VK_NEXT}));
  // 'A' is missing: it is passed on before hooks are asked, since the frame has no virtual key for
  // it.
  EXPECT_EQ(hook.seen, (std::vector<uint8_t>{VKEY_PAGEDOWN, VKEY_ESCAPE}));
  // The hook is a local object, so the frame must forget it before the test ends and TearDown
  // closes the frame.
  frame->unregisterKeyboardHook(&hook);
}

// A sent WM_KEYDOWN does not change the key state that Windows reports, so held modifiers need
// real input. Each press needs its release, otherwise the key stays down for whatever runs next.
void sendKey(WORD key, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

// Carries no movement, so the button acts wherever the pointer happens to be.
void sendButton(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

// Keys held down reach the kit as key modifiers (Shift 1, Alt 2, Ctrl 8) and as button bits
// (kShift 16, kControl 32, kAlt 64; kLButton 2).
TEST_F(Win32FrameWithCFrame, HeldKeysGiveModifiersAndButtonBits) {
  open();
  struct ModifierHook : IKeyboardHook {
    int32_t onKeyDown(const KeyCode& code, CFrame*) override {
      modifiers.push_back(code.modifier);
      // Reports each key as handled, so nothing travels on to the host.
      return 1;
    }
    int32_t onKeyUp(const KeyCode&, CFrame*) override { return -1; }
    std::vector<uint8_t> modifiers;
  } hook;
  frame->registerKeyboardHook(&hook);
  sendKey(VK_SHIFT, false);
  SendMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 0);
  sendKey(VK_CONTROL, false);
  SendMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 0);
  sendKey(VK_SHIFT, true);
  sendKey(VK_MENU, false);
  SendMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 0);
  frame->unregisterKeyboardHook(&hook);
  // The three key presses happen with Shift alone, then Shift and Ctrl, then Ctrl and Alt: 1, 1 +
  // 8 = 9 and 8 + 2 = 10.
  EXPECT_EQ(hook.modifiers, (std::vector<uint8_t>{1, 1 | 8, 8 | 2}));

  // Ctrl and Alt held: a move with MK_CONTROL gets kAlt from the key state.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_CONTROL, pointParam(3, 4));
  ASSERT_FALSE(view->moves.empty());
  // Mouse messages carry bits for Ctrl and Shift but none for Alt, so Alt has to be asked for
  // separately.
  EXPECT_EQ(view->moves.back().buttons, CButtonState::kControl | CButtonState::kAlt);
  sendButton(MOUSEEVENTF_LEFTDOWN);
  CButtonState current;
  // There is no message to read here, so buttons and modifiers both come from the current input
  // state.
  EXPECT_TRUE(platform->getCurrentMouseButtons(current));
  EXPECT_EQ(current.getButtonState(), CButtonState::kLButton | CButtonState::kControl | CButtonState::kAlt);
  sendButton(MOUSEEVENTF_LEFTUP);
  sendKey(VK_MENU, true);
  sendKey(VK_CONTROL, true);
  sendKey(VK_SHIFT, false);
  CButtonState shiftOnly;
  platform->getCurrentMouseButtons(shiftOnly);
  // Released before the result is checked; the value was already read above.
  sendKey(VK_SHIFT, true);
  EXPECT_EQ(shiftOnly.getButtonState(), CButtonState::kShift);
  // The synthetic input stays out of the other tests.
  MSG message;
  // Takes the queued key and mouse messages out without dispatching them.
  while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
         PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
}

TEST_F(Win32FrameWithCFrame, InvalidationCutsLeftTopAndRoundsUpRightBottom) {
  open();
  // Clears the update region, so that what is found later comes from the calls under test.
  ValidateRect(hwnd, nullptr);
  EXPECT_TRUE(platform->invalidRect(CRect(3, 3, 3, 10)));  // empty: nothing scheduled
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
  // Cutting the left and top and rounding the others up always covers the touched pixels: 0.5
  // becomes 0, while 10.2 and 10.7 both become 11. Rounding to nearest would lose the column at
  // 10.2.
  EXPECT_TRUE(platform->invalidRect(CRect(0.5, 0.5, 10.2, 10.7)));
  const RECT r = updateRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 11);
  EXPECT_EQ(r.bottom, 11);
}

// An invalidation from within drawing could keep the window painting for ever, so it is turned
// down with false and leaves no region behind. Once the paint is over the same call succeeds.
TEST_F(Win32FrameWithCFrame, InvalidationWhilePaintingIsRefused) {
  open();
  std::vector<bool> results;
  view->duringDraw = [&] { results.push_back(platform->invalidRect(CRect(50, 50, 60, 60))); };
  ValidateRect(hwnd, nullptr);
  InvalidateRect(hwnd, nullptr, FALSE);
  // Paints at once instead of waiting for the message loop, so the results are there on the next
  // line.
  UpdateWindow(hwnd);
  ASSERT_FALSE(results.empty());
  EXPECT_FALSE(results[0]);
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));  // nothing scheduled by the paint
  // The callback refers to the local vector. The invalidation below may be painted as late as
  // TearDown, when that vector no longer exists.
  view->duringDraw = nullptr;
  EXPECT_TRUE(platform->invalidRect(CRect(50, 50, 60, 60)));
}

// Shared by both ways of painting, direct and through the back buffer. The two rectangles lie
// apart, so painting their bounding box (10, 10)-(130, 60) would show up as one entry instead of
// two.
void expectPaintOfTwoRectangles(HWND hwnd, ProbeView* view) {
  ValidateRect(hwnd, nullptr);
  view->drawn.clear();
  const RECT a{10, 10, 20, 20};
  const RECT b{100, 50, 130, 60};
  InvalidateRect(hwnd, &a, FALSE);
  InvalidateRect(hwnd, &b, FALSE);
  UpdateWindow(hwnd);
  ASSERT_EQ(view->drawn.size(), 2u);
  EXPECT_EQ(view->drawn[0], CRect(10, 10, 20, 20));
  EXPECT_EQ(view->drawn[1], CRect(100, 50, 130, 60));
  // A window with nothing to update is not painted.
  view->drawn.clear();
  // Sent by hand, as Windows itself would not ask for a paint while the update region is empty.
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  EXPECT_TRUE(view->drawn.empty());
}

TEST_F(Win32FrameWithCFrame, PaintDrawsOnlyTheUpdateRegionRectangles) {
  open();
  EXPECT_FALSE(platform->hasBackBuffer());
  // Without its own back buffer the window relies on Windows for double buffering, which this
  // style turns on. The two are alternatives, and the next test expects the style to be absent.
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_COMPOSITED, 0);
  expectPaintOfTwoRectangles(hwnd, view);
}

TEST_F(Win32FrameWithCFrame, PaintThroughTheBackBufferDrawsOnlyTheUpdateRegionRectangles) {
  open(true);
  EXPECT_TRUE(platform->hasBackBuffer());
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_COMPOSITED, 0);
  expectPaintOfTwoRectangles(hwnd, view);
  // A new size renews the back buffer; painting goes on.
  EXPECT_TRUE(platform->setSize(CRect(0, 0, 300, 150)));
  EXPECT_TRUE(platform->hasBackBuffer());
  // Repeats the whole check after the resize, so a buffer left at the old size or a lost one would
  // be noticed.
  expectPaintOfTwoRectangles(hwnd, view);
}

// Reads from the window's own device context and so sees what arrived there, not what the view
// meant to draw.
COLORREF windowPixel(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  const COLORREF pixel = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return pixel;
}

// Each update rectangle reaches the window at its own place, also when it goes through the
// back buffer (copied from the buffer at the rectangle's own offset).
TEST_F(Win32FrameWithCFrame, PaintPutsEachRectangleInPlace) {
  for (const bool backBuffer : {false, true}) {
    open(backBuffer);
    ASSERT_EQ(platform->hasBackBuffer(), backBuffer);
    const RECT a{10, 10, 20, 20};
    const RECT b{100, 50, 130, 60};
    // Set after opening, so the first paint leaves the window unfilled and red can only come from
    // the two rectangles below.
    view->fill = CColor(255, 0, 0, 255);
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    UpdateWindow(hwnd);
    // Right and bottom edges are exclusive, so (19, 19) and (129, 59) are the last pixels inside.
    // A copy taken from the wrong offset in the buffer would miss these corners.
    for (const POINT& p : {POINT{10, 10}, POINT{19, 19}, POINT{115, 55}, POINT{129, 59}})
      EXPECT_EQ(windowPixel(hwnd, p.x, p.y), RGB(255, 0, 0)) << backBuffer << " " << p.x << "," << p.y;
    frame->close();
    // Keeps TearDown from closing it again; the next pass opens a new frame in the same host.
    frame = nullptr;
    test::pumpMessages();
  }
}

// The mouse handler closes the frame while its window procedure is still running. The platform
// frame has to live until the message is done, and only then destroy its window.
TEST_F(Win32FrameWithCFrame, ReleasingTheFrameInsideItsMouseDownIsSafe) {
  open();
  const int32_t frames = Win32Frame::getWindowClassUseCount();
  view->onDown = [&] {
    frame->close();
    frame = nullptr;
  };
  EXPECT_EQ(SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, pointParam(5, 5)), 0);
  EXPECT_FALSE(IsWindow(hwnd));  // gone once the message was done
  // One less than before shows that the frame was really destroyed and not just detached.
  EXPECT_EQ(Win32Frame::getWindowClassUseCount(), frames - 1);
}

TEST_F(Win32FrameWithCFrame, HostDestroyingTheWindowFirstLeavesTheFrameWithout) {
  open();
  // Destroying a parent window takes its children along, so the frame's window goes without the
  // frame having asked for it. It must drop the handle, or later calls would use a dead window.
  DestroyWindow(host.hwnd);
  EXPECT_EQ(platform->getHWND(), nullptr);
  CPoint where;
  EXPECT_FALSE(platform->getCurrentMousePosition(where));
  EXPECT_FALSE(platform->showTooltip(CRect(0, 0, 10, 10), "tip"));
}

// The tool is found by the window and id 0, the pair under which the frame adds it. 80 is the size
// of the buffer in characters, so longer texts would come back cut.
std::wstring tooltipText(Win32Frame* platform) {
  wchar_t buffer[80] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = platform->getHWND();
  tool.uId = 0;
  tool.lpszText = buffer;
  SendMessageW(platform->getTooltipWindow(), TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
  return buffer;
}

TEST_F(Win32FrameWithCFrame, TooltipBreaksLinesAtBackslashN) {
  open();
  // In this literal the backslash and the n are two separate characters, and the pair becomes a
  // carriage return and line feed. The fractions in the rectangle are there for the check of the
  // tool's area.
  ASSERT_TRUE(platform->showTooltip(CRect(1.7, 2, 30, 40.9), "a\\nb"));
  ASSERT_NE(platform->getTooltipWindow(), nullptr);
  // A second tool would mean that the area was added again instead of being updated.
  EXPECT_EQ(SendMessageW(platform->getTooltipWindow(), TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(tooltipText(platform), L"a\r\nb");
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = hwnd;
  ASSERT_TRUE(SendMessageW(platform->getTooltipWindow(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)));
  EXPECT_EQ(tool.rect.left, 1);  // cut
  EXPECT_EQ(tool.rect.bottom, 40);
  // A real line feed passes unchanged; the same window is used again.
  HWND tooltip = platform->getTooltipWindow();
  // Holds a real line feed, then two backslashes before an n. Only the second backslash forms a
  // pair with the n, so the first one remains in the text.
  ASSERT_TRUE(platform->showTooltip(CRect(0, 0, 10, 10), "a\nb\\\\nc"));
  EXPECT_EQ(platform->getTooltipWindow(), tooltip);
  EXPECT_EQ(tooltipText(platform), L"a\nb\\\r\nc");
  // Every pair is replaced, not only the first.
  ASSERT_TRUE(platform->showTooltip(CRect(0, 0, 10, 10), "a\\nb\\nc\\n"));
  // A pair at the very end is replaced too, with nothing following it.
  EXPECT_EQ(tooltipText(platform), L"a\r\nb\r\nc\r\n");
  EXPECT_TRUE(platform->hideTooltip());
}

// Types without a system cursor of their own, such as copy, and values outside the enumeration
// fall back to the arrow.
TEST_F(Win32FrameWithCFrame, CursorTable) {
  open();
  const struct {
    CCursorType type;
    LPCWSTR id;
  } cases[] = {
      {kCursorDefault, IDC_ARROW}, {kCursorWait, IDC_WAIT},         {kCursorHSize, IDC_SIZEWE},
      {kCursorVSize, IDC_SIZENS},  {kCursorSizeAll, IDC_SIZEALL},   {kCursorNESWSize, IDC_SIZENESW},
      {kCursorNWSESize, IDC_SIZENWSE}, {kCursorCopy, IDC_ARROW},    {kCursorNotAllowed, IDC_NO},
      {kCursorHand, IDC_HAND},     {static_cast<CCursorType>(42), IDC_ARROW},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(platform->setMouseCursor(c.type));
    // The cursor is stored in the window class. System cursors are shared, so loading one again
    // gives the same handle and the two can be compared directly.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR)), LoadCursorW(nullptr, c.id)) << c.type;
  }
}

TEST_F(Win32FrameWithCFrame, SizeIsInTheParentsClientCoordinates) {
  open();
  EXPECT_TRUE(platform->setSize(CRect(5, 6, 105, 56)));
  CRect size;
  EXPECT_TRUE(platform->getSize(size));
  // The rectangle comes back relative to the host's client area, as it was set, and not in screen
  // coordinates.
  EXPECT_EQ(size, CRect(5, 6, 105, 56));
  POINT origin{0, 0};
  ClientToScreen(host.hwnd, &origin);
  CPoint global;
  EXPECT_TRUE(platform->getGlobalPosition(global));
  // The global position is the host's client origin on the screen plus the frame's offset of 5 and
  // 6.
  EXPECT_EQ(global, CPoint(origin.x + 5, origin.y + 6));
}

// The walk starts at the frame's own window and goes up as long as the parent is at most 60 wider
// and 60 higher than the frame. It is meant to find the window that wraps the editor without
// taking the host's main window for it.
TEST(Win32FrameOuterWindow, StopsAtACaptionOrAParentOfAnotherSize) {
  RecordingFrameCallback callback;
  // Host 600 x 400 against a 200 x 100 frame: the parent differs by more than 60.
  HostWindow large(600, 400);
  auto inLarge = owned(new Win32Frame(&callback, CRect(0, 0, 200, 100), large.hwnd, PlatformType::kHWND));
  EXPECT_EQ(inLarge->getOuterWindow(), inLarge->getHWND());
  // A host window about the frame's size: the walk goes up to it (it has a caption).
  HostWindow fitting(240, 150);
  // Here 240 - 200 = 40 and 150 - 100 = 50 are both within the limit, so the host window is
  // reached.
  auto inFitting = owned(new Win32Frame(&callback, CRect(0, 0, 200, 100), fitting.hwnd, PlatformType::kHWND));
  EXPECT_EQ(inFitting->getOuterWindow(), fitting.hwnd);
  // Captionless containers inside a large host: one 60 larger than the frame on each side is
  // passed (and is the last before the host of another size); one 61 wider stops the walk.
  const struct {
    // The limit is tried from both sides: 260 and 160 are exactly 60 more and pass, while 261 in
    // width or 161 in height alone is enough to stop.
    int width, height;
    bool passed;
  } containers[] = {{260, 160, true}, {261, 100, false}, {200, 161, false}};
  for (const auto& c : containers) {
    HWND container = CreateWindowExW(0, L"XhTestHost", L"", WS_CHILD | WS_VISIBLE, 0, 0, c.width, c.height, large.hwnd,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(container, nullptr);
    {
      // The inner block releases the frame before its container is destroyed.
      auto inside = owned(new Win32Frame(&callback, CRect(0, 0, 200, 100), container, PlatformType::kHWND));
      // A container that passes is also where the walk ends, since the 600 x 400 host above it is
      // too large. Otherwise the frame's own window is the answer.
      EXPECT_EQ(inside->getOuterWindow(), c.passed ? container : inside->getHWND()) << c.width << "x" << c.height;
    }
    DestroyWindow(container);
  }
}

}  // namespace
}  // namespace QPNGUI
