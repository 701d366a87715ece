// Win32 input events: position relative to the window, buttons with the swap, modifiers,
// cursors and the cursor counter, and the event's scale over them.
#include <gtest/gtest.h>

#include "../../../common/misc/tests/assert_capture.h"
#include "gui/zwingdieventimp.h"
#include "test_window.h"

namespace {

using wmqtest::TestWindow;

// Drives ZWinGDIEventImp against a real top-level window and the system's own cursor, key and
// button state, and ZEvent on top of it for the scale and offset. The first two tests are pure
// tables and need no window. The others act through Win32 calls such as SetCursorPos and
// SendInput, then read the result back through the class, or the other way round. That input state
// is shared by the whole desktop, so pressed keys and buttons are released again and the display
// counter is left balanced.
TEST(WinEvent, ButtonsFollowTheSwap) {
    const struct {
        bool left, middle, right, swapped;
        int32_t buttons;
    } cases[] = {
        {true, false, false, false, 1}, {false, false, true, false, 4}, {false, true, false, false, 2},
        {true, false, false, true, 4},  {false, false, true, true, 1},  {false, true, false, true, 2},
        {true, true, true, true, 7},    {false, false, false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZWinGDIEventImp::ButtonsOf(c.left, c.middle, c.right, c.swapped), c.buttons)
            << c.left << c.middle << c.right << " swapped " << c.swapped;
}

// The accepted range is lopsided, -65536 to 65535: 65536 becomes 65535, while -65536 passes
// unchanged.
TEST(WinEvent, CoordinatesAreClampedForTheWindowManager) {
    const struct {
        int64_t in;
        int32_t out;
    } cases[] = {{100000, 65535}, {65535, 65535}, {65536, 65535}, {-65536, -65536}, {-65537, -65536}, {7, 7},
                 {INT32_MIN, -65536}};
    for (const auto& c : cases) EXPECT_EQ(ZWinClampCoordinate(c.in), c.out) << c.in;
}

TEST(WinEvent, MousePositionIsRelativeToTheWindow) {
    // The window is a borderless pop-up, so its client area starts at (50, 60) and screen (70, 90)
    // is (20, 30) inside it.
    TestWindow window(50, 60, 200, 100);
    ZWinGDIEventImp imp(window.hwnd);
    ASSERT_TRUE(SetCursorPos(70, 90));
    ZPoint p;
    imp.GetMousePosition(p);
    EXPECT_EQ(p, (ZPoint{20, 30}));
    EXPECT_TRUE(imp.IsMouseInside());
    imp.GetCursorPosition(p);
    EXPECT_EQ(p, (ZPoint{20, 30}));

    imp.SetMousePosition({110, 40});
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 160);
    EXPECT_EQ(cursor.y, 100);

    // Outside the window, which ends at (250, 160), the position is still relative and is not
    // clamped to the edges.
    SetCursorPos(400, 400);
    imp.GetMousePosition(p);
    EXPECT_EQ(p, (ZPoint{350, 340}));
    EXPECT_FALSE(imp.IsMouseInside());

    // The event: window pixels divided by the scale, then made local to the offset.
    SetCursorPos(50 + 40, 60 + 30);
    ZEvent event(&imp);
    event.SetScale(2.0f, 2.0f);
    event.SetOffset({5, 5});
    event.GetMousePosition(p);
    EXPECT_EQ(p, (ZPoint{15, 10}));  // 40 / 2 - 5, 30 / 2 - 5
    // Setting runs the same mapping backwards, adding the offset before multiplying by the scale.
    event.SetMousePosition({15, 20});
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 50 + 40);  // (15 + 5) * 2
    EXPECT_EQ(cursor.y, 60 + 50);  // (20 + 5) * 2
}

TEST(WinEvent, CursorKindsAndCounter) {
    TestWindow window(50, 60, 200, 100);
    ZWinGDIEventImp imp(window.hwnd);
    // The chosen cursor is read from the window class, which is where SetCursor puts it.
    const auto classCursor = [&] { return HCURSOR(GetClassLongPtrW(window.hwnd, GCLP_HCURSOR)); };
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_NE(arrow, hand);
    imp.SetCursor(1);
    EXPECT_EQ(classCursor(), hand);
    imp.SetCursor(2);
    EXPECT_EQ(classCursor(), arrow);
    // The hand goes in first, so that the return to the arrow is a visible change.
    imp.SetCursor(1);
    imp.SetDefaultCursor();
    EXPECT_EQ(classCursor(), arrow);
    ZEvent event(&imp);
    event.SetCursor(1);
    event.SetCursor(0);  // the default cursor
    EXPECT_EQ(classCursor(), arrow);

    // The display counter goes down and up by one.
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    // Each check also undoes the step before it: hiding leaves count - 1 and ShowCursor(TRUE)
    // returns count, then showing leaves count + 1 and ShowCursor(FALSE) returns count.
    imp.HideCursor();
    EXPECT_EQ(::ShowCursor(TRUE), count);
    imp.ShowCursor();
    EXPECT_EQ(::ShowCursor(FALSE), count);
}

TEST(WinEvent, KeysButtonsAndTimes) {
    TestWindow window(50, 60, 200, 100);
    ZWinGDIEventImp imp(window.hwnd);
    EXPECT_EQ(imp.GetDoubleClickTime(), ::GetDoubleClickTime());
    const uint32_t before = GetTickCount();
    const uint32_t time = imp.GetTime();
    // The unsigned difference holds across a wrap of the tick count, and a time earlier than
    // before would turn into a huge number and fail.
    EXPECT_LE(time - before, 1000u);

    const auto key = [](WORD vk, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        SendInput(1, &in, sizeof in);
    };
    key(VK_SHIFT, false);
    key(VK_MENU, false);
    // Shift is bit 1, Control bit 2 and Alt (VK_MENU) bit 4.
    EXPECT_EQ(imp.GetModifiers(), 1 | 4);
    key(VK_MENU, true);
    key(VK_CONTROL, false);
    EXPECT_EQ(imp.GetModifiers(), 1 | 2);
    key(VK_CONTROL, true);
    key(VK_SHIFT, true);
    EXPECT_EQ(imp.GetModifiers(), 0);

    const auto mouse = [](DWORD flags) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        SendInput(1, &in, sizeof in);
    };
    mouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(imp.GetMouseButtons(), 1);
    mouse(MOUSEEVENTF_RIGHTDOWN);
    EXPECT_EQ(imp.GetMouseButtons(), 1 | 4);
    mouse(MOUSEEVENTF_LEFTUP);
    mouse(MOUSEEVENTF_RIGHTUP);
    EXPECT_EQ(imp.GetMouseButtons(), 0);
    // Takes the messages the injected input may have queued off this thread while the window still
    // exists.
    wmqtest::Pump();
}

TEST(WinEvent, MissingWindowIsReported) {
    wmqtest::AssertCapture asserts;
    ZWinGDIEventImp imp(nullptr);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inHWND != 0L");
}

}  // namespace
