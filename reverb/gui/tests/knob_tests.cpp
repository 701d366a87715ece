// The graph's drag handles: where each sits for a value, when it is unavailable, and what a
// drag sends.
#include <cstdint>
#include <sstream>
#include <string>

#include "graph_fixture.h"

namespace {

using namespace reverbguitest;

class Knob : public GraphTest {
protected:
    void SetUp() override {
        Set(3, 30);
        Set(0, 26);
        Set(1, 0);
        Set(2, 51);
        Set(7, 10);
        Set(8, 10);
        graph->SetZoom(4);
    }
    // Press in the handle's box, then move the mouse by dx pixels one step at a time.
    void Drag(int32_t tag, int32_t dx, int32_t dy = 0, int32_t step = 0) {
        const ZRect box = BoxOnScreen(tag);
        const ZPoint p{box.left + 2, box.top + 2};
        ASSERT_TRUE(Down(p)) << tag;
        if (step == 0) {
            Move({p.x + dx, p.y + dy});
        } else {
            for (int32_t d = step; d * step <= dx * step; d += step) Move({p.x + d, p.y});
        }
        Up({p.x + dx, p.y + dy});
    }
};

TEST_F(Knob, BoxFollowsTheValueAlongItsRail) {
    struct Case {
        const char* name;
        int32_t tag;
        float plain;
        ZPoint corner;
    };
    const Case cases[] = {
        {"HPF 20 Hz at the rail start", 5, 0, {36, 125}},
        {"HPF 8 kHz: ln 400 / ln 1000 x 90 = 78.06", 5, 52, {114, 47}},
        {"LPF 1 kHz: ln 50 / ln 1000 x 90 = 50.97", 6, 34, {51, 39}},
        {"LPF 20 kHz at the rail end", 6, 60, {90, 0}},
        {"Low Freq 200 Hz: a third of the rail", 9, 20, {349, 263}},
        {"Diffusion 5: half the rail", 4, 5, {266, 122}},
        {"Initial Delay 200 ms of the fixed 500", 1, 127, {148, 331}},
        {"Initial Delay 0.1 ms", 1, 0, {36, 331}},
        {"High Ratio 1.0 at 2900.1 ms", 7, 10, {329, 94}},
        {"Low Ratio 0.5 at 1450.1 ms", 8, 5, {228, 108}},
        // Tail start 186.018 ms on grid point 13 of 14.29 ms: 36 + 13.
        {"Decay on the curve grid", 2, 51, {49, 345}},
        {"Reverb Time 30 s held at the rail end", 0, 69, {316, 317}},
    };
    for (const Case& c : cases) {
        Set(c.tag, c.plain);
        const ZRect box = Handle(c.tag).GetBox();
        EXPECT_EQ((ZPoint{box.left, box.top}), c.corner) << c.name;
        const sreverb::ZSReverbHandleSpec& s = sreverb::HandleSpec(c.tag);
        EXPECT_EQ(box.right - box.left, s.box.right) << c.name;
        EXPECT_EQ(Handle(c.tag).GetAnchor(), (ZPoint{box.left + s.anchor.x, box.top + s.anchor.y})) << c.name;
    }
}

TEST_F(Knob, RoomSizeAndRatiosAreUnavailableWhenNoValueFitsTheSpan) {
    EXPECT_TRUE(Handle(3).IsAvailable());
    EXPECT_TRUE(Handle(7).IsAvailable());
    // At 500 ms even Room Size 0 lies beyond the span end (30 - 49.3 steps < 0).
    Set(3, 31);
    graph->SetZoom(0);
    EXPECT_FALSE(Handle(3).IsAvailable());
    EXPECT_TRUE(Handle(7).IsAvailable());  // ratio 499.9 / 3000 x 10 = 1.67
    Draw();
    const ZRect box = BoxOnScreen(3);
    EXPECT_EQ(FrameAt("RoomSize.png", box.left + 45, box.top + 5), 2);  // the centre of the 91 x 11 caption
    EXPECT_FALSE(Down({box.left + 2, box.top + 2}));
    EXPECT_TRUE(wrapper.edits.empty());
    Up({box.left + 2, box.top + 2});
    // 30 s: no ratio above 1 fits 500 ms.
    Set(0, 69);
    EXPECT_FALSE(Handle(7).IsAvailable());
    EXPECT_FALSE(Handle(8).IsAvailable());
    EXPECT_TRUE(Handle(0).IsAvailable());
}

TEST_F(Knob, ClickWithoutMovingChangesNothing) {
    Set(4, 5);
    Set(9, 20);
    for (int32_t tag = 0; tag < sreverb::kHandleCount; ++tag) {
        const ZRect box = BoxOnScreen(tag);
        ASSERT_TRUE(Down({box.left + 2, box.top + 2})) << tag;
        Up({box.left + 2, box.top + 2});
    }
    EXPECT_TRUE(wrapper.edits.empty());
    // Read back from its pixel, Room Size 30 is 29.999: one index short.
    EXPECT_EQ(Handle(3).IndexAtBox(239, 359), 29);
}

TEST_F(Knob, LpfDragStopsAtItsRange) {
    Set(6, 47);
    Drag(6, -500);
    Drag(6, 1000);
    EXPECT_EQ(EditedPlains(6), (std::vector<int32_t>{34, 60}));
    EXPECT_EQ(Handle(6).GetBox(), (ZRect{90, 0, 134, 30}));
}

TEST_F(Knob, DragReportsOneChangePerIndex) {
    // 14.29 ms a pixel: from 2.9 s over 70 pixels to 3.9 s, the nearest index changes ten
    // times (first at 4 pixels, past 2.95 s).
    Drag(0, 70, 0, 1);
    EXPECT_EQ(EditedPlains(0), (std::vector<int32_t>{27, 28, 29, 30, 31, 32, 33, 34, 35, 36}));
    EXPECT_EQ(model.GetReverbTime(), 36);
    wrapper.edits.clear();
    // Diffusion from 0: a change every 28 pixels from 14 on, held at 10 past the rail end.
    Set(4, 0);
    Drag(4, 330, 0, 1);
    EXPECT_EQ(EditedPlains(4), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // HPF from 20 Hz straight to the right: h = d / 90, v = 0, so f = 20 x 1000^(d / 180);
    // 45 pixels give 112.5 Hz, nearest 110 Hz (index 15).
    Set(5, 0);
    Drag(5, 45, 0, 1);
    EXPECT_EQ(EditedPlains(5), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(Knob, MouseFarOffTheRailStopsAtItsEnds) {
    // The box follows the mouse by the distance moved since the press, however far that is.
    Set(4, 5);
    const ZRect box = BoxOnScreen(4);
    const ZPoint p{box.left + 2, box.top + 2};
    ASSERT_TRUE(Down(p));
    Move({INT32_MIN, p.y});
    Move({INT32_MAX, p.y});
    Up(p);
    EXPECT_EQ(EditedPlains(4), (std::vector<int32_t>{0, 10}));
}

TEST_F(Knob, DragToOrBeforeTheInitialDelayGivesTheLowestIndex) {
    Set(2, 40);
    Drag(2, -300);
    Drag(3, -300);
    Drag(7, -300);
    EXPECT_EQ(EditedPlains(2), (std::vector<int32_t>{0}));
    EXPECT_EQ(EditedPlains(3), (std::vector<int32_t>{0}));
    EXPECT_EQ(EditedPlains(7), (std::vector<int32_t>{1}));
    EXPECT_TRUE(asserts().empty());
}

TEST_F(Knob, MoveWithoutTheButtonEndsTheDrag) {
    const ZRect box = BoxOnScreen(0);
    ASSERT_TRUE(Down({box.left + 2, box.top + 2}));
    EXPECT_EQ(editor.GetCapturePane(), &Handle(0));
    EXPECT_FALSE(editor.OnMouseMove(&event, {box.left + 40, box.top + 2}, 0, 0, 1000));
    EXPECT_EQ(editor.GetCapturePane(), nullptr);
    EXPECT_TRUE(wrapper.edits.empty());
    // A press on the picture away from every box is no drag.
    EXPECT_FALSE(Down({13 + 200, 30 + 20}));
}

TEST_F(Knob, GraphAndHandlesOutliveEachOtherInAnyOrder) {
    // A handle taken down first leaves the graph's lists.
    const ZRect box = BoxOnScreen(0);
    ASSERT_TRUE(Down({box.left + 2, box.top + 2}));
    Idle();
    editor.RemoveControl(editor.handles[0], true);
    editor.handles[0] = nullptr;
    EXPECT_TRUE(graph->IsDirty());
    Draw();
    EXPECT_FALSE(graph->IsDirty());
    // The graph taken down first: its handles fall back to their rail start.
    editor.RemoveControl(graph, true);
    editor.graph = graph = nullptr;
    EXPECT_EQ(Handle(7).GetBox(), (ZRect{126, 94, 209, 104}));
    EXPECT_TRUE(Handle(3).IsAvailable());
    Draw();
}

TEST_F(Knob, ValueTextUsesTheGlyphColumnOfTheState) {
    const ZRect box = BoxOnScreen(0);
    auto glyphColumns = [&] {
        std::vector<int32_t> columns;
        for (const std::string& line : screen.GetLog()) {
            std::istringstream in(line);
            std::string op;
            int32_t l, t, r, b, sx, sy;
            if (!(in >> op >> l >> t >> r >> b >> sx >> sy) || op != "DrawBitmap") continue;
            if (t >= box.top && b <= box.top + 9 && l >= box.left + 89 && r <= box.left + 125) columns.push_back(sx);
        }
        return columns;
    };
    Draw();
    // "2.90s": five glyphs each time the handle is drawn (by the graph and by its view).
    const std::vector<int32_t> normal = glyphColumns();
    ASSERT_FALSE(normal.empty());
    EXPECT_EQ(normal.size() % 5, 0u);
    for (int32_t sx : normal) EXPECT_EQ(sx, 0);
    ASSERT_TRUE(Down({box.left + 2, box.top + 2}));
    Idle();
    Draw();
    for (int32_t sx : glyphColumns()) EXPECT_EQ(sx, 6);
    Up({box.left + 2, box.top + 2});
}

}  // namespace
