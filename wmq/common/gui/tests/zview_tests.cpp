// Views: hit search, fitting, detaching, the offscreen and hover views' canvases and the
// multi-text view.
#include "editor_fixture.h"
#include "gui/zhoverview.h"
#include "gui/zmultitextview.h"
#include "gui/zoffscreencanvas.h"
#include "gui/zoffscreenview.h"

namespace {

using namespace wmqtest;

class Views : public EditorTest {};

TEST_F(Views, HitSearchPrefersTheLastChildAndNeverTheViewItself) {
    ZView view(&editor, {100, 50, 200, 150});
    ZPane first(&editor), second(&editor);
    first.SetRect({0, 0, 50, 50});
    second.SetRect({20, 20, 70, 70});
    view.AddPane(&first);
    view.AddPane(&second);
    // The point is in the editor's coordinates and the children's rects in the view's. (130, 80)
    // is (30, 30) inside the view, where both children lie, and the one added last wins; (110, 60)
    // is (10, 10), in the first alone. (190, 140) is (90, 90), inside the view but on no child, so
    // the answer is null and not the view.
    EXPECT_EQ(view.FindPaneAt(&event, {130, 80}, 0, 0, 0), &second);
    EXPECT_EQ(view.FindPaneAt(&event, {110, 60}, 0, 0, 0), &first);
    EXPECT_EQ(view.FindPaneAt(&event, {190, 140}, 0, 0, 0), nullptr);
    // Outside the view's own hit rect the children are not asked.
    view.SetHitRect({0, 0, 10, 10});
    EXPECT_EQ(view.FindPaneAt(&event, {130, 80}, 0, 0, 0), nullptr);
    // The narrowed hit rect is taken back first, so that the last search is about hiding alone.
    view.SetHitRect({});
    view.Hide();
    EXPECT_EQ(view.FindPaneAt(&event, {130, 80}, 0, 0, 0), nullptr);
}

TEST_F(Views, AddAndRemoveRefuseNullDuplicatesAndStrangers) {
    ZView view(&editor, {});
    ZPane p(&editor), stranger(&editor);
    EXPECT_FALSE(view.AddPane(nullptr));
    EXPECT_TRUE(view.AddPane(&p));
    // A refused second add leaves the first one standing: the parent is still the view, and one
    // removal detaches the pane.
    EXPECT_FALSE(view.AddPane(&p));
    EXPECT_EQ(p.GetParent(), &view);
    EXPECT_FALSE(view.RemovePane(&stranger));
    EXPECT_FALSE(view.RemovePane(nullptr));
    EXPECT_TRUE(view.RemovePane(&p));
    EXPECT_EQ(p.GetParent(), nullptr);
}

// The children live on the stack, so a view that deleted them would free memory that never came
// from the heap. Its destructor may only clear their parent pointers.
TEST_F(Views, DeletingAViewLeavesItsChildrenAliveWithoutParent) {
    ZPane a(&editor), b(&editor);
    auto* view = new ZView(&editor, {});
    view->AddPane(&a);
    view->AddPane(&b);
    delete view;
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), nullptr);
}

TEST_F(Views, FitToChildrenOnlyGrows) {
    ZView view(&editor, {5, 5, 5, 5});
    ZPane a(&editor), b(&editor);
    a.SetRect({10, 10, 50, 30});
    b.SetRect({40, 0, 80, 20});
    view.AddPane(&a);
    view.AddPane(&b);
    // The size comes from the furthest right and bottom edges, 80 and 30, and the corner stays at
    // (5, 5): 5 + 80 = 85 and 5 + 30 = 35. Children that shrink afterwards leave the rect as it
    // is.
    view.FitToChildren();
    EXPECT_EQ(view.GetRect(), (ZRect{5, 5, 85, 35}));  // 80 x 30
    a.SetRect({0, 0, 10, 10});
    b.SetRect({0, 0, 10, 10});
    view.FitToChildren();
    EXPECT_EQ(view.GetRect(), (ZRect{5, 5, 85, 35}));
}

TEST_F(Views, ChildrenDrawRelativeToTheView) {
    ZView view(&editor, {10, 20, 60, 60});
    ProbePane child(&editor, {5, 5, 15, 15}, "c", nullptr);
    view.AddPane(&child);
    Screen screen(100, 100);
    view.Draw(&screen.canvas, 0);
    // The child's corner lands at (10 + 5, 20 + 5) = (15, 25). Right and bottom edges are
    // exclusive, so (24, 34) is the last painted pixel and (25, 35) stays transparent.
    EXPECT_TRUE(Is(screen.At(15, 25), {255, 0, 0}));
    EXPECT_TRUE(Is(screen.At(24, 34), {255, 0, 0}));
    EXPECT_EQ(screen.At(25, 35).a, 0);
    // The view shifts the canvas for its children and must put the origin back, or whatever is
    // drawn next would be displaced.
    EXPECT_EQ(screen.canvas.GetOrigin(), (ZPoint{0, 0}));
    EXPECT_FALSE(child.IsDirty());
    EXPECT_FALSE(view.IsDirty());
}

TEST_F(Views, AnOffscreenViewPaintsIntoItsCacheAndCopiesIt) {
    ZOffscreenView view(&editor, {10, 20, 60, 60});
    ProbePane child(&editor, {5, 5, 15, 15}, "c", nullptr);
    view.AddPane(&child);
    Screen screen(100, 100);
    view.Redraw(&screen.canvas, 0, {0, 0, 0, 0});
    // Drawn on the cache (offscreen colour), copied to the same place.
    EXPECT_TRUE(Is(screen.At(15, 25), {255, 255, 0}));
    EXPECT_EQ(screen.At(25, 35).a, 0);
    ZOffscreenCanvas* cache = view.GetOffscreenCanvas();
    ASSERT_NE(cache, nullptr);
    // With the size unchanged, the second pass reuses the same canvas.
    view.Redraw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_EQ(view.GetOffscreenCanvas(), cache);
    view.SetRect({10, 20, 70, 60});
    view.Draw(&screen.canvas, 0);
    // After the resize the width tells the new canvas from the old one, 70 - 10 = 60 instead of
    // 50. A changed pointer would prove nothing, since a new canvas may get the freed one's
    // address.
    EXPECT_NE(view.GetOffscreenCanvas(), nullptr);
    EXPECT_EQ(view.GetOffscreenCanvas()->GetDeviceWidth(), 60);
}

TEST_F(Views, AHoverViewRemakesItsCanvasesOnEachScaleChange) {
    ZHoverView view(&editor, {0, 0, 40, 30});
    ProbePane under(&editor, {0, 0, 40, 30}, "u", nullptr);
    under.offscreenColor = {0, 0, 255};
    ProbePane over(&editor, {10, 10, 20, 20}, "o", nullptr);
    view.GetMainLayer()->AddPane(&under);
    view.GetHoverLayer()->AddPane(&over);
    Screen screen(100, 100);
    // Counts the log lines that begin with the creation call. The log is not cleared in this test,
    // so the numbers add up: two more canvases for each scale change.
    auto creations = [&] {
        int n = 0;
        for (const auto& line : screen.imp.GetLog()) n += line.rfind("CreateOffscreenImp", 0) == 0;
        return n;
    };
    view.Draw(&screen.canvas, 0);
    EXPECT_EQ(creations(), 2);
    EXPECT_TRUE(Is(screen.At(5, 5), {0, 0, 255}));
    EXPECT_TRUE(Is(screen.At(15, 15), {255, 255, 0}));  // the hover layer on top
    view.Redraw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_EQ(creations(), 2);
    screen.canvas.SetScale(2.0f, 2.0f);
    view.Draw(&screen.canvas, 0);
    EXPECT_EQ(creations(), 4);
    EXPECT_TRUE(Is(screen.At(75, 55), {0, 0, 255}));
    // Going back to a scale used before makes new canvases too; none are kept per scale.
    screen.canvas.SetScale(1.0f, 1.0f);
    view.Redraw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_EQ(creations(), 6);
}

TEST_F(Views, AHoverOverlayGoesAwayWithoutRepaintingTheMainLayer) {
    ZHoverView view(&editor, {0, 0, 40, 30});
    ProbePane under(&editor, {0, 0, 40, 30}, "u", &log);
    under.offscreenColor = {0, 0, 255};
    ProbePane over(&editor, {10, 10, 20, 20}, "o", nullptr);
    view.GetMainLayer()->AddPane(&under);
    view.GetHoverLayer()->AddPane(&over);
    Screen screen(40, 30);
    view.Draw(&screen.canvas, 0);
    over.Hide();
    // Clearing the log drops the fills of the first drawing, so a FillRect found below can only
    // come from the redraw. The main layer has to come back from its canvas.
    screen.imp.ClearLog();
    view.Redraw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_TRUE(Is(screen.At(15, 15), {0, 0, 255}));
    for (const auto& line : screen.imp.GetLog()) EXPECT_NE(line.rfind("FillRect", 0), 0u) << line;
}

// A control that holds the mouse while dragged.
class DragControl : public ZControl {
public:
    using ZControl::ZControl;
    bool OnMouseDown(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return true; }
    bool OnMouseMoved(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return true; }
};

// Value texts under a multi-text view: tags 5 and 7 have texts, controls 5 and 7 sit
// elsewhere.
class MultiText : public EditorTest {
protected:
    // The build function must be set before Open, which runs it; until then texts is null.
    void SetUp() override {
        editor.build = [this](TestEditor& e) {
            texts = new ZMultiTextView(&e, {0, 0, 100, 20});
            e.AddView(texts);
            for (int32_t tag : {5, 7}) {
                auto* text = new ZPane(&e);
                text->SetRect({0, 0, 100, 20});
                text->SetTag(tag);
                e.AddPaneToView(texts, text);
                // The tag places the control: 5 gives x from 100 to 110 and 7 gives 140 to 150. k5
                // and k7 are the centres of these two, and kEmpty lies outside both.
                auto* c = new DragControl(&e, {tag * 20, 50, tag * 20 + 10, 60}, tag);
                e.AddControl(c);
            }
        };
        Open();
    }
    int32_t Shown() { return texts->GetShownTag(); }
    ZMultiTextView* texts = nullptr;
    static constexpr ZPoint k5 = {105, 55}, k7 = {145, 55}, kEmpty = {300, 300};
};

TEST_F(MultiText, TextsTakeNoMouseAndStartHidden) {
    EXPECT_FALSE(texts->GetPaneAt(0)->IsMouseEnabled());
    EXPECT_FALSE(texts->GetPaneAt(0)->IsVisible());
    // -2 is the answer while no text is shown.
    EXPECT_EQ(Shown(), -2);
}

// The release itself does not start the hold; the first idle call after it does, at 1060. The
// dragged text then stays up to and including 1560, and at 1561 the text under the mouse takes
// over.
TEST_F(MultiText, TheDraggedTextStaysForTheHoldTimeAfterTheRelease) {
    Idle(k5, 1000);
    EXPECT_EQ(Shown(), 5);  // hovering shows at once
    Down(k5, kZButtonLeft, 1010);
    Idle(k7, 1040);  // dragging over 7 keeps 5
    EXPECT_EQ(Shown(), 5);
    Up(k7, 1050);
    Idle(k7, 1060);  // the hold starts here
    EXPECT_EQ(Shown(), 5);
    Idle(k7, 1560);  // 1060 + 500 is not before 1560
    EXPECT_EQ(Shown(), 5);
    Idle(k7, 1561);
    EXPECT_EQ(Shown(), 7);
    EXPECT_TRUE(texts->GetPaneAt(1)->IsVisible());
    EXPECT_FALSE(texts->GetPaneAt(0)->IsVisible());
    // Text 7 was only hovered and never dragged, so it goes at once, without a hold.
    Idle(kEmpty, 1600);
    EXPECT_EQ(Shown(), -2);
    EXPECT_FALSE(texts->GetPaneAt(1)->IsVisible());
}

// The start is 256 ticks before the counter wraps, so start + 500 comes out as 244. Comparing the
// time with that end would drop the text at start + 16, where the counter is still far above 244.
// The unsigned difference from the start gives 16, 500 and 501 across the wrap, and only the last
// is past the hold.
TEST_F(MultiText, TheHoldSpansTheWrapOfTheTickCounter) {
    const uint32_t start = 0xFFFFFF00u;
    Idle(k5, start - 100);
    Down(k5, kZButtonLeft, start - 90);
    Idle(k5, start - 80);
    Up(k5, start - 70);
    Idle(k7, start);  // the hold starts here
    Idle(k7, start + 16);
    EXPECT_EQ(Shown(), 5);
    Idle(k7, start + 500);  // past the wrap
    EXPECT_EQ(Shown(), 5);
    Idle(k7, start + 501);
    EXPECT_EQ(Shown(), 7);
}

}  // namespace
