// Panes: effective flags, tag rules, rects, hit testing, clipping and dispatch rules.
#include "editor_fixture.h"

namespace {

using namespace wmqtest;

// Checks a tree three levels deep: the probe pane sits in the inner view, which sits in the outer
// one. Rects are relative to the parent, so a test changes an ancestor and reads the effect on the
// pane, or sends it an event in editor coordinates and reads the local ones from the log. Members
// are destroyed in reverse order of declaration, so the pane goes first and leaves its view while
// that view still exists. Tests that need no parents build their own pane, whose rect then is
// already in editor coordinates.
class Panes : public EditorTest {
protected:
    Panes() {
        outer.SetRect({10, 5, 400, 300});
        inner.SetRect({100, 50, 300, 200});
        outer.AddPane(&inner);
        inner.AddPane(&pane);
        pane.SetRect({10, 20, 60, 40});
    }
    ZView outer{&editor, {}};
    ZView inner{&editor, {}};
    ProbePane pane{&editor, {}, "p", &log};
};

TEST_F(Panes, StartValues) {
    ZPane fresh(&editor);
    EXPECT_EQ(fresh.GetTag(), -2);
    EXPECT_EQ(fresh.GetRect(), (ZRect{}));
    EXPECT_TRUE(fresh.IsVisible());
    EXPECT_TRUE(fresh.IsDirty());
    EXPECT_TRUE(fresh.IsEnabled());
    EXPECT_TRUE(fresh.IsMouseEnabled() && fresh.IsWheelEnabled() && fresh.IsKeyEnabled());
    EXPECT_STREQ(fresh.GetName(), "");
    EXPECT_EQ(fresh.GetParent(), nullptr);
}

TEST_F(Panes, NullEditorIsReported) {
    ZPane orphan(nullptr);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inGuiEditor != 0L");
    EXPECT_EQ(asserts.reports[0].file, "wmq/common/gui/zpane");
    EXPECT_FALSE(orphan.QueryEditorState());
}

TEST_F(Panes, OnlyChangesMarkDirty) {
    // The pane reports itself dirty while an ancestor is, so both views have to be cleared too or
    // the checks below would prove nothing.
    outer.SetDirty(false);
    inner.SetDirty(false);
    pane.SetDirty(false);
    pane.SetRect({10, 20, 60, 40});
    pane.SetEnabled(true);
    // Switching input off changes nothing that is drawn, so these three setters leave the mark
    // alone.
    pane.SetMouseEnabled(false);
    pane.SetWheelEnabled(false);
    pane.SetKeyEnabled(false);
    pane.Show();
    EXPECT_FALSE(pane.IsDirty());
    pane.SetRect({10, 20, 60, 41});
    EXPECT_TRUE(pane.IsDirty());
    pane.SetDirty(false);
    pane.SetEnabled(false);
    EXPECT_TRUE(pane.IsDirty());
    pane.Hide();  // hiding clears the mark
    EXPECT_FALSE(pane.IsDirty());
    pane.Show();
    EXPECT_TRUE(pane.IsDirty());
}

TEST_F(Panes, AncestorsDecideEffectiveFlags) {
    // Only the outermost view is changed; the pane's own flags stay as they were, yet its getters
    // and dispatchers must answer for the whole chain.
    outer.Hide();
    outer.SetEnabled(false);
    outer.SetMouseEnabled(false);
    outer.SetWheelEnabled(false);
    outer.SetKeyEnabled(false);
    EXPECT_FALSE(pane.IsVisible());
    EXPECT_FALSE(pane.IsEnabled());
    EXPECT_FALSE(pane.IsMouseEnabled() || pane.IsWheelEnabled() || pane.IsKeyEnabled());
    EXPECT_FALSE(pane.DispatchMouseDown(&event, {115, 75}, 1, 0, 0));
    EXPECT_FALSE(pane.DispatchMouseWheel(&event, {115, 75}, 1, 0));
    EXPECT_FALSE(pane.DispatchKeyDown(&event, 0, 0, kZKeyUp, 0));
    EXPECT_TRUE(log.empty());
    outer.Show();
    outer.SetEnabled(true);
    outer.SetMouseEnabled(true);
    EXPECT_TRUE(pane.IsVisible());
    EXPECT_TRUE(pane.IsEnabled());
    EXPECT_TRUE(pane.IsMouseEnabled());
    // Dirty is inherited the other way: any dirty ancestor makes the pane dirty.
    pane.SetDirty(false);
    inner.SetDirty(false);
    outer.SetDirty(true);
    EXPECT_TRUE(pane.IsDirty());
    outer.SetDirty(false);
    EXPECT_FALSE(pane.IsDirty());
}

TEST_F(Panes, TagRules) {
    struct Case {
        int32_t paneTag, argument;
        bool hit;
    };
    // An argument of -1 hits whatever the tag, here -2 and 3; other arguments need an equal tag.
    // The start tag -2 is therefore an ordinary value that 3 does not hit.
    for (const Case& c : {Case{-2, -1, true}, Case{-2, -2, true}, Case{-2, 3, false}, Case{3, 3, true},
                          Case{3, -1, true}, Case{3, 4, false}}) {
        // A new pane for each case, since a hit leaves it hidden and without mouse input.
        ZPane p(&editor);
        p.SetTag(c.paneTag);
        p.HideIfTag(c.argument);
        EXPECT_EQ(!p.IsVisible(), c.hit) << c.paneTag << " " << c.argument;
        p.SetMouseEnabledIfTag(c.argument, false);
        EXPECT_EQ(!p.IsMouseEnabled(), c.hit);
    }
}

TEST_F(Panes, OriginAndLocalCoordinatesAcrossNestedViews) {
    // The origin sums the ancestors' corners, 10 + 100 and 5 + 50, without the pane's own. Local
    // points count from there: 125 - 110 = 15 and 75 - 55 = 20.
    EXPECT_EQ(pane.GetOrigin(), (ZPoint{110, 55}));
    EXPECT_TRUE(pane.DispatchMouseDown(&event, {125, 75}, 1, 0, 0));
    EXPECT_EQ(log.back(), "p down 15 20 1");
}

TEST_F(Panes, HitRectEdges) {
    ZPane p(&editor);
    p.SetRect({100, 50, 140, 80});
    p.SetHitRect({2, 3, 10, 12});  // {102, 53, 110, 62}
    struct Case {
        ZPoint point;
        bool hit;
    };
    // Left and top belong to the hit rect, right and bottom do not. The last point lies in the
    // pane but outside its hit rect.
    for (const Case& c : {Case{{102, 53}, true}, Case{{109, 61}, true}, Case{{110, 61}, false},
                          Case{{109, 62}, false}, Case{{101, 53}, false}, Case{{120, 70}, false}})
        EXPECT_EQ(p.FindPaneAt(&event, c.point, 0, 0, 0) == &p, c.hit) << P(c.point);
    // An empty hit rect brings back the whole pane rect.
    p.SetHitRect({});
    EXPECT_EQ(p.GetHitRect(), (ZRect{100, 50, 140, 80}));
    EXPECT_EQ(p.FindPaneAt(&event, {120, 70}, 0, 0, 0), &p);
}

TEST_F(Panes, TheDrawRectClipsDrawing) {
    struct Case {
        ZRect drawRect, clip;
    };
    for (const Case& c : {Case{{2, 3, 10, 12}, {102, 53, 110, 62}}, Case{{}, {100, 50, 140, 80}}}) {
        ProbePane p(&editor, {100, 50, 140, 80}, "p", nullptr);
        p.SetDrawRect(c.drawRect);
        // A new screen for each case, so pixels of the one before cannot count as drawn.
        Screen screen(200, 100);
        // The pane fills its whole rect: only the clip shows.
        p.Draw(&screen.canvas, 0);
        EXPECT_FALSE(p.IsDirty());
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const bool inside = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                ASSERT_EQ(screen.At(x, y).a != 0, inside) << x << " " << y;
            }
    }
}

TEST_F(Panes, RedrawDrawsDirtyPanesOrPanesTheUpdateRectMeets) {
    ProbePane p(&editor, {10, 10, 20, 20}, "p", nullptr);
    Screen screen(40, 40);
    // A dirty pane would draw whatever the update rect, so the mark has to go first.
    p.SetDirty(false);
    p.Redraw(&screen.canvas, 0, {0, 0, 0, 0});
    p.Redraw(&screen.canvas, 0, {20, 0, 40, 40});  // touches the right edge only: no overlap
    EXPECT_EQ(screen.At(15, 15).a, 0);
    // The rects share the single pixel (19, 19), yet (15, 15) gets painted: the pane draws whole,
    // not just the overlap.
    p.Redraw(&screen.canvas, 0, {19, 19, 40, 40});
    EXPECT_NE(screen.At(15, 15).a, 0);
}

TEST_F(Panes, APaneHiddenDuringADragEndsIt) {
    pane.DispatchMouseDown(&event, {125, 75}, 1, 0, 0);
    // Hiding the parent is enough. The next move is refused and turned into the missing up, at the
    // move's own position: 130 - 110 = 20, 80 - 55 = 25.
    inner.Hide();
    EXPECT_FALSE(pane.DispatchMouseMoved(&event, {130, 80}, 1, 0, 0));
    EXPECT_EQ(log.back(), "p up 20 25 1");
}

TEST_F(Panes, DestroyingAPaneLeavesItsView) {
    auto* p = new ZPane(&editor);
    inner.AddPane(p);
    // The fixture's own pane is the other one.
    EXPECT_EQ(inner.GetPaneCount(), 2);
    delete p;
    EXPECT_EQ(inner.GetPaneCount(), 1);
}

}  // namespace
