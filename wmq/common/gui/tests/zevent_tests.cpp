// The event: scale and offset of positions, cursor kinds, double-click time, saved offsets.
#include <gtest/gtest.h>

#include "../../misc/tests/assert_capture.h"
#include "gui/zheadlesseventimp.h"

namespace {

// Checks the event wrapper against a headless implementation whose mouse, buttons and clock are
// set by hand. Reading a position divides by the scale, truncates and then subtracts the offset;
// setting one adds the offset and then multiplies. Most of the tests build their own
// implementation and event, so no state passes between them.
TEST(Event, PositionsAreScaledThenMadeLocal) {
    ZHeadlessEventImp imp;
    ZEvent event(&imp);
    event.SetScale(2.0f, 1.5f);
    event.SetOffset({10, 20});
    imp.SetMouse({101, 61});
    ZPoint p;
    event.GetMousePosition(p);
    EXPECT_EQ(p, (ZPoint{40, 20}));  // 101 / 2 = 50.5 -> 50, 61 / 1.5 = 40.67 -> 40; minus the offset
    imp.SetMouse({-3, -3});
    event.GetCursorPosition(p);
    EXPECT_EQ(p, (ZPoint{-11, -22}));  // toward zero: -1.5 -> -1, -2 -> -2
    event.SetMousePosition({5, 4});   // (5 + 10) x 2 = 30, (4 + 20) x 1.5 = 36
    ASSERT_EQ(imp.GetMouseMoves().size(), 1u);
    EXPECT_EQ(imp.GetMouseMoves()[0], (ZPoint{30, 36}));
    // Rectangles are shifted by the offset only; the scale of 2 and 1.5 set above does not enter.
    EXPECT_EQ(event.RectToLocal({10, 20, 30, 40}), (ZRect{0, 0, 20, 20}));
    EXPECT_EQ(event.RectToGlobal({0, 0, 20, 20}), (ZRect{10, 20, 30, 40}));
}

TEST(Event, CursorKindZeroIsTheDefault) {
    ZHeadlessEventImp imp;
    ZEvent event(&imp);
    event.SetCursor(0);
    event.SetCursor(1);
    event.SetCursor(2);
    event.HideCursor();
    event.ShowCursor();
    EXPECT_EQ(imp.GetCursorLog(), (std::vector<std::string>{"default", "cursor 1", "cursor 2"}));
    // Hiding and showing cancel out in a counter and leave no entry in the cursor log.
    EXPECT_EQ(imp.GetCursorShowCount(), 0);
}

TEST(Event, DoubleClickTimeAndForwarding) {
    ZHeadlessEventImp imp;
    imp.SetSystemDoubleClickTime(400);
    imp.SetButtons(5);
    imp.SetModifiers(3);
    imp.SetTime(77);
    ZEvent event(&imp);
    EXPECT_EQ(event.GetDoubleClickTime(), 400u);
    event.SetDoubleClickTime(250);
    EXPECT_EQ(event.GetDoubleClickTime(), 250u);
    // Zero removes the override, so the system's 400 applies again.
    event.SetDoubleClickTime(0);
    EXPECT_EQ(event.GetDoubleClickTime(), 400u);
    EXPECT_EQ(event.GetMouseButtons(), 5);
    EXPECT_EQ(event.GetModifiers(), 3);
    EXPECT_EQ(event.GetTime(), 77u);
    event.SetMouseInside(true);
    EXPECT_TRUE(event.IsMouseInside());
}

TEST(Event, StateScopeRestoresTheOffset) {
    ZHeadlessEventImp imp;
    ZEvent event(&imp);
    event.SetOffset({3, 4});
    {
        // The scope object saves the offset when built and puts it back when destroyed, so the
        // block must close before the offset is read.
        ZEventStateSt state(&event);
        event.SetOffset({100, 100});
    }
    ZPoint offset;
    event.GetOffset(offset);
    EXPECT_EQ(offset, (ZPoint{3, 4}));
}

TEST(Event, AMissingImplementationIsReportedAndAnswersNothing) {
    wmqtest::AssertCapture asserts;
    ZEvent event(nullptr);
    EXPECT_EQ(event.GetMouseButtons(), 0);
    ZPoint p{9, 9};
    event.GetMousePosition(p);
    // The output is overwritten with zero even on failure, so a caller does not go on with its old
    // value.
    EXPECT_EQ(p, (ZPoint{0, 0}));
    // The constructor and the two calls report once each.
    ASSERT_EQ(asserts.reports.size(), 3u);
    EXPECT_EQ(asserts.reports[0].expression, "inEventImp != 0L");
    EXPECT_EQ(asserts.reports[1].expression, "mEventImp != 0L");
    { ZEventStateSt lost(nullptr); }
    // The scope adds two more reports, one on construction and one on destruction.
    EXPECT_EQ(asserts.reports[3].expression, "inEvent != 0L");
    EXPECT_EQ(asserts.reports[4].expression, "mEvent != 0L");
}

}  // namespace
