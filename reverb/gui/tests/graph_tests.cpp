// The reverb graph on the headless canvas: construction, zoom state, the curves it feeds
// from parameter values, the active handle and what reaches the screen.
#include <algorithm>
#include <string>
#include <vector>

#include "graph_fixture.h"

namespace {

using namespace reverbguitest;
using sreverb::ZSReverbGraph;

// The source row of the grid strip drawn over the graph's rectangle: 372 x the frame.
int32_t GridRow(const ZHeadlessCanvasImp& screen) {
    const std::string prefix = "DrawBitmap 13 30 517 402 0 ";
    for (const std::string& line : screen.GetLog())
        if (line.rfind(prefix, 0) == 0) return std::stoi(line.substr(prefix.size()));
    return -1;
}

class Graph : public GraphTest {
protected:
    // Hall at its reference size and 2.9 s, the shortest initial delay, at the 4 s zoom.
    void Reference() {
        Set(3, 30);
        Set(0, 26);
        Set(1, 0);
        Set(2, 51);
        graph->SetZoom(4);
    }
};

struct PlateGraph : GraphTest {
    PlateGraph() : GraphTest(2) {}
};

TEST_F(PlateGraph, ConstructionSetsTheModelUpForTheGraph) {
    xhreverb::CSReverbModel m;
    ZSReverbGraph g(&editor, kGraphRect, kZNoTag, &m, 1);
    EXPECT_EQ(m.GetType(), 1);
    EXPECT_EQ(m.GetTimeSpan(), 500.0f);
    EXPECT_EQ(m.GetPointCount(), 280);
    const ZPoint origins[3] = {{60, 272}, {90, 242}, {120, 212}};
    const ZColor outlines[3] = {{0, 0, 255}, {0, 139, 255}, {0, 204, 255}};
    const ZColor fills[3] = {{6, 10, 176}, {6, 99, 176}, {6, 141, 176}};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(g.GetEnvelope(n).origin, origins[n]) << n;
        EXPECT_EQ(g.GetEnvelope(n).outline, outlines[n]) << n;
        EXPECT_EQ(g.GetEnvelope(n).fill, fills[n]) << n;
        EXPECT_EQ(g.GetEnvelope(n).hatch, fills[n]) << n;  // hatching is the Diffusion 10 fill
        EXPECT_TRUE(g.GetEnvelope(n).dirty) << n;
    }
    EXPECT_EQ(g.GetActiveHandle(), kZNoTag);
    EXPECT_EQ(g.GetZoom(), 0);
    EXPECT_FALSE(g.IsAutoZoom());
    // The editor's graph of the Plate build: its storage is kept as the reverb storage.
    EXPECT_EQ(model.GetType(), 2);
    EXPECT_EQ(graph->GetReverbStorage(), &storage);
    EXPECT_TRUE(asserts().empty());
}

TEST_F(Graph, ReverbTimeBoxAtTheFourSecondZoom) {
    Reference();
    // x = 36 + 2900.1 / 4000 x 280 = 239.007, rounded.
    EXPECT_EQ(Handle(0).GetBox(), (ZRect{239, 317, 368, 328}));
    Draw();
    EXPECT_EQ(GridRow(screen), 4 * 372);
    // Caption frame 0, read at the centre of its 129 x 11 box.
    EXPECT_EQ(FrameAt("ReverbTime.png", 13 + 239 + 64, 30 + 317 + 5), 0);
}

TEST_F(Graph, DiffusionPicksTheFillRow) {
    Set(4, 10);
    Set(4, 0);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(graph->GetEnvelope(n).fill, (ZColor{7, 29, 43})) << n;
        EXPECT_TRUE(graph->GetEnvelope(n).dirty);
    }
    Set(4, 3);
    EXPECT_EQ(graph->GetEnvelope(0).fill, (ZColor{7, 23, 83}));
    EXPECT_EQ(graph->GetEnvelope(1).fill, (ZColor{7, 50, 83}));
    EXPECT_EQ(graph->GetEnvelope(2).fill, (ZColor{7, 63, 83}));
    EXPECT_EQ(graph->GetEnvelope(2).hatch, (ZColor{6, 141, 176}));
    // The 100 Hz fill shows under its curve between hatch lines (point 100 is not hatched).
    Reference();
    Draw();
    const auto& e = graph->GetEnvelope(0);
    ASSERT_LT(e.polygon[101].y, e.origin.y - 4);
    EXPECT_TRUE(Is(At(13 + e.polygon[101].x, 30 + e.origin.y - 2), ZColor{7, 23, 83}));
    EXPECT_TRUE(Is(At(13 + e.polygon[100].x, 30 + e.origin.y - 2), ZColor{6, 10, 176}));  // hatched
}

TEST_F(Graph, LevelsOutsideTheAxisStayOnItsEnds) {
    const struct {
        float level;
        int32_t y;
    } cases[] = {{3.0f, 272 - 84}, {0.0f, 272 - 84}, {-30.0f, 272 - 42}, {-1.0f, 272 - 82},
                   {-59.0f, 272 - 1}, {-70.0f, 272}};
    for (const auto& c : cases) EXPECT_EQ(ZSReverbGraph::LevelToY(c.level, 272), c.y) << c.level;
    // At the 50 s zoom the 10 kHz tail has long fallen below -60 dB: it lies on the floor.
    Reference();
    graph->SetZoom(8);
    Draw();
    const auto& e = graph->GetEnvelope(2);
    EXPECT_EQ(e.levels[279], -60.0f);
    EXPECT_EQ(e.polygon[280], (ZPoint{120 + 279, 212}));
    EXPECT_EQ(e.polygon[0], (ZPoint{120, 212}));
    EXPECT_EQ(e.polygon[281], (ZPoint{400, 212}));
}

TEST_F(Graph, ZoomSelectionTemporaryZoomAndListeners) {
    ZControl listener(&editor, {0, 0, 1, 1}, 1000);
    listener.SetStep(1.0f / 9.0f);
    ZControl autoListener(&editor, {0, 0, 1, 1}, 1003);
    graph->AddZoomListener(&listener);
    graph->AddZoomListener(&listener);
    graph->AddZoomListener(nullptr);
    graph->AddLinkedControl(&autoListener);

    graph->SetZoom(6);
    EXPECT_EQ(model.GetTimeSpan(), 10000.0f);
    EXPECT_FLOAT_EQ(listener.GetValue(), 6.0f / 8.0f);
    graph->SetZoom(9);  // out of range: nothing changes, the listeners hear the zoom again
    EXPECT_EQ(graph->GetSelectedZoom(), 6);
    graph->SetTemporaryZoom(2);
    EXPECT_EQ(graph->GetZoom(), 2);
    EXPECT_EQ(model.GetTimeSpan(), 2000.0f);
    EXPECT_FLOAT_EQ(listener.GetValue(), 2.0f / 8.0f);
    graph->SetZoom(3);  // selected, but the temporary span stays
    EXPECT_EQ(model.GetTimeSpan(), 2000.0f);
    graph->SetTemporaryZoom(-1);
    EXPECT_EQ(graph->GetZoom(), 3);
    EXPECT_EQ(model.GetTimeSpan(), 3000.0f);
    EXPECT_EQ(graph->GetSpanEnd(), 3000.0f);

    // Auto zoom: the first span whose 95 % holds the reverb time.
    Reference();
    graph->SetZoom(0);
    graph->SetAutoZoom(true);
    EXPECT_TRUE(autoListener.GetBoolValue());
    EXPECT_EQ(graph->GetSelectedZoom(), 4);  // 3000 x 0.95 < 2900.1 <= 4000 x 0.95
    Set(0, 69);                              // 30 s: past 25 s x 0.95
    EXPECT_EQ(graph->GetSelectedZoom(), 8);
    graph->SetAutoZoom(false);
    Set(0, 0);
    EXPECT_EQ(graph->GetSelectedZoom(), 8);
    EXPECT_FALSE(autoListener.GetBoolValue());
}

TEST_F(Graph, SameTemporaryZoomAgainRedrawsNothing) {
    graph->SetTemporaryZoom(2);
    Draw();
    EXPECT_FALSE(graph->IsDirty());
    graph->SetTemporaryZoom(2);
    EXPECT_FALSE(graph->IsDirty());
    EXPECT_EQ(model.GetTimeSpan(), 2000.0f);
}

TEST_F(Graph, HatchingStartsAtTheCurvesOwnPoint) {
    Reference();
    Set(4, 0);  // fills apart from the hatching
    Draw();
    // The first hatch line of each curve, after its hatch colour is set: 100 Hz at point 0,
    // 1 kHz at point 1, 10 kHz at point 2, from the baseline up; one every third point.
    const std::string colors[3] = {"SetColor 6 10 176 255", "SetColor 6 99 176 255", "SetColor 6 141 176 255"};
    const int32_t counts[3] = {94, 93, 93};
    const std::vector<std::string>& log = screen.GetLog();
    for (int n = 0; n < 3; ++n) {
        const auto& e = graph->GetEnvelope(n);
        auto at = std::find(log.begin(), log.end(), colors[n]);
        ASSERT_NE(at, log.end()) << n;
        ASSERT_NE(at + 1, log.end()) << n;
        EXPECT_EQ(*(at + 1), "MoveTo " + std::to_string(13 + e.origin.x + n) + " " + std::to_string(30 + e.origin.y))
            << n;
        const auto isColor = [](const std::string& l) { return l.rfind("SetColor", 0) == 0; };
        const auto isMove = [](const std::string& l) { return l.rfind("MoveTo", 0) == 0; };
        EXPECT_EQ(std::count_if(at + 1, std::find_if(at + 1, log.end(), isColor), isMove), counts[n])
            << n;
    }
}

TEST_F(Graph, DecayAndLowRatioGuides) {
    Reference();
    Set(8, 5);  // Low Ratio 0.5: box at 126 + 102, anchor (231, 115)
    const ZColor guide{204, 255, 0};
    const ZRect decay = BoxOnScreen(2);
    ASSERT_TRUE(Down({decay.left + 2, decay.top + 2}));
    Idle();
    Draw();
    // A marker on each curve at point k = anchor x - 39: its right column is x + 2.
    const int32_t k = Handle(2).GetAnchor().x - 39;
    for (int n = 0; n < 3; ++n) {
        const ZPoint p = graph->GetEnvelope(n).polygon[k + 1];
        EXPECT_TRUE(Is(At(13 + p.x + 2, 30 + p.y + 2), guide)) << n;
        EXPECT_TRUE(Is(At(13 + p.x - 2, 30 + p.y - 2), guide)) << n;
    }
    Up({decay.left + 2, decay.top + 2});
    Idle();
    const ZRect low = BoxOnScreen(8);
    ASSERT_TRUE(Down({low.left + 2, low.top + 2}));
    Idle();
    Draw();
    // The square (ax - 92, 291) to (ax - 87, 296) at the end of the line down the floor.
    EXPECT_TRUE(Is(At(13 + 231 - 92, 30 + 295), guide));
    EXPECT_TRUE(Is(At(13 + 231 - 88, 30 + 291), guide));
    EXPECT_FALSE(Is(At(13 + 231 - 87, 30 + 295), guide));
    Up({low.left + 2, low.top + 2});
}

TEST_F(Graph, ParameterChangesMarkTheirCurves) {
    Reference();
    Draw();
    EXPECT_FALSE(graph->IsDirty());
    Set(2, 40);  // Decay: envelopes only
    EXPECT_TRUE(graph->GetEnvelope(1).dirty);
    EXPECT_FALSE(graph->GetDecayTimeCurve().dirty);
    EXPECT_FALSE(graph->GetFilterCurve().dirty);
    EXPECT_EQ(model.GetDecay(), 40);
    Draw();
    Set(5, 10);  // HPF: envelopes and the filter curve
    EXPECT_TRUE(graph->GetFilterCurve().dirty);
    EXPECT_FALSE(graph->GetDecayTimeCurve().dirty);
    EXPECT_EQ(model.GetHpf(), 10);
    Draw();
    Set(8, 5);  // Low Ratio: envelopes and the decay-time curve
    EXPECT_TRUE(graph->GetDecayTimeCurve().dirty);
    EXPECT_FALSE(graph->GetFilterCurve().dirty);
    Draw();
    Set(10, 100);  // Mix: no curve
    EXPECT_EQ(model.GetMix(), 100);
    EXPECT_FALSE(graph->GetEnvelope(0).dirty);
    EXPECT_FALSE(graph->IsDirty());
    // A handle that needs drawing makes the graph dirty.
    Handle(3).SetDirty(true);
    EXPECT_TRUE(graph->IsDirty());
}

TEST_F(Graph, DepthCurvesLieOnTheFloorAndTheWall) {
    Reference();
    Set(7, 10);
    Set(8, 10);
    Set(5, 0);
    Set(6, 60);
    Draw();
    // Flat shelves: every decay time is 2900.1 ms, x = trunc(2900.1 / 4000 x 280 + 39) = 242,
    // sheared back by the row.
    const auto& d = graph->GetDecayTimeCurve();
    EXPECT_EQ(d.points[0], (ZPoint{242, 293}));
    EXPECT_EQ(d.points[89], (ZPoint{242 + 89, 293 - 89}));
    // Filter: 20 Hz is -0.974 dB: y = trunc(293 - 59.026 / 60 x 84) = 210; the wall rises
    // one pixel per column.
    const auto& f = graph->GetFilterCurve();
    EXPECT_EQ(f.points[0], (ZPoint{39, 210}));
    EXPECT_EQ(f.points[45].x, 39 + 45);
    EXPECT_EQ(f.points[45].y, 209 - 45);  // 632 Hz: 0 dB within a pixel
}

TEST_F(Graph, ActiveHandleHighlightsAndDrawsItsGuides) {
    Reference();
    const ZRect box = BoxOnScreen(0);
    ASSERT_TRUE(Down({box.left + 20, box.top + 5}));
    Idle();
    EXPECT_EQ(graph->GetActiveHandle(), 0);
    EXPECT_EQ(graph->GetZoom(), 4);
    Draw();
    EXPECT_EQ(FrameAt("ReverbTime.png", box.left + 64, box.top + 5), 1);
    // Anchor (242, 318): the line down to the floor, and the marker at the 1 kHz baseline
    // under it, x = 90 + 242 - 39.
    const ZColor guide{204, 255, 0};
    EXPECT_TRUE(Is(At(13 + 242, 30 + 300), guide));
    EXPECT_TRUE(Is(At(13 + 293, 30 + 242), guide));
    EXPECT_TRUE(Is(At(13 + 293 + 2, 30 + 242 + 2), guide));
    Up({box.left + 20, box.top + 5});
    Idle();
    EXPECT_EQ(graph->GetActiveHandle(), kZNoTag);
    Draw();
    EXPECT_EQ(FrameAt("ReverbTime.png", box.left + 64, box.top + 5), 0);
    EXPECT_FALSE(Is(At(13 + 242, 30 + 300), guide));
}

TEST_F(Graph, InitialDelayDragShowsHalfASecondUntilRelease) {
    Reference();
    graph->SetZoom(6);
    const ZRect box = BoxOnScreen(1);
    ASSERT_TRUE(Down({box.left + 20, box.top + 5}));
    Idle();
    EXPECT_EQ(graph->GetZoom(), 0);
    EXPECT_EQ(model.GetTimeSpan(), 500.0f);
    Draw();
    EXPECT_EQ(GridRow(screen), 0);
    Up({box.left + 20, box.top + 5});
    Idle();
    EXPECT_EQ(graph->GetZoom(), 6);
    EXPECT_EQ(graph->GetSelectedZoom(), 6);
    EXPECT_EQ(model.GetTimeSpan(), 10000.0f);
    Draw();
    EXPECT_EQ(GridRow(screen), 6 * 372);
}

}  // namespace
