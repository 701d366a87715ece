// Sliders and slide switches: handle geometry, the four slider modes, the fine switch-over,
// positions and snapping.
#include "controls/zslider.h"
#include "value_control_fixture.h"

namespace {

using namespace wmqtest;

constexpr int32_t kTag = 20;  // outside the storage: the control's own step (0.01) applies

class Sliders : public EditorTest {
protected:
    // Vertical 20 x 120: handle {0, 0, 20, 20}, travel 100, value 1 at the top.
    ZSlider slider{&editor, {0, 0, 20, 120}, kTag};
    Feedback feedback{&slider};
    Gesture<ZSlider> g{&event, &slider};
};

TEST_F(Sliders, Geometry) {
    EXPECT_EQ(slider.GetOrientation(), 10);
    EXPECT_EQ(slider.GetSliderMode(), 1);
    EXPECT_EQ(slider.GetTrackLength(), 120);
    EXPECT_EQ(slider.GetHandleLength(), 20);
    EXPECT_EQ(slider.GetTravel(), 100);

    ZSlider moved{&editor, {10, 5, 30, 125}, kTag};
    ZSlider wide{&editor, {0, 0, 120, 20}, kTag};
    EXPECT_EQ(wide.GetOrientation(), 5);
    struct Case {
        ZSlider* s;
        int32_t flags;
        float value;
        ZRect handle;
    };
    const Case cases[] = {
        {&moved, 10, 1.0f, {10, 5, 30, 25}},    // top
        {&moved, 10, 0.0f, {10, 105, 30, 125}}, // bottom
        {&moved, 10, 0.5f, {10, 55, 30, 75}},   // int(100 x 0.5 + 0.5) = 50
        {&wide, 5, 0.25f, {25, 0, 45, 20}},     // int(25.5)
        {&wide, 9, 0.25f, {75, 0, 95, 20}},     // reversed: int(100 x 0.75 + 0.5)
        {&wide, 5, 0.996f, {100, 0, 120, 20}},  // int(100.1)
    };
    for (const Case& c : cases) {
        c.s->SetOrientation(c.flags);
        c.s->SetValue(c.value);
        EXPECT_EQ(c.s->GetHandleRect(), c.handle) << c.flags << " " << c.value;
    }

    // The value that centres the handle on the point: (60 - 10) / 100.
    wide.SetOrientation(5);
    EXPECT_FLOAT_EQ(wide.ValueAtPoint(&event, {60, 3}, 1, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(wide.ValueAtPoint(&event, {5, 3}, 1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(slider.ValueAtPoint(&event, {5, 90}, 1, 0, 0), 0.2f);  // 1 - 80 / 100

    slider.SetValue(0.2f);  // handle {0, 80, 20, 100}
    EXPECT_EQ(slider.HitCode(&event, {5, 80}, 1, 0, 0), kZSliderOnHandle);
    EXPECT_EQ(slider.HitCode(&event, {5, 100}, 1, 0, 0), kZSliderOnTrack);
    EXPECT_EQ(slider.HitCode(&event, {20, 90}, 1, 0, 0), kZSliderMiss);
}

TEST_F(Sliders, JumpModeWithFineSwitchOver) {
    EXPECT_TRUE(g.Down({10, 90}));  // 30 px above the bottom
    EXPECT_FLOAT_EQ(feedback.Last(), 0.2f);
    EXPECT_TRUE(g.Move({10, 40}));  // 50 up
    EXPECT_FLOAT_EQ(feedback.Last(), 0.7f);
    EXPECT_TRUE(g.Move({10, 0}, kZModifierShift));  // 40 more with shift: 0.7 + 0.25 x 0.4
    EXPECT_FLOAT_EQ(feedback.Last(), 0.8f);
    EXPECT_TRUE(g.Move({10, -1}));  // back on the mouse's path: 0.2 + 91 / 100, clamped
    EXPECT_FLOAT_EQ(feedback.Last(), 1.0f);
    EXPECT_FALSE(g.Up({10, -1}));

    // A fine press does not jump.
    feedback.asked.clear();
    EXPECT_TRUE(g.Down({10, 90}, kZModifierShift));
    EXPECT_TRUE(feedback.asked.empty());
    EXPECT_TRUE(g.Move({10, 130}, kZModifierShift));  // from 1: 40 down x 0.25 / 100
    EXPECT_FLOAT_EQ(feedback.Last(), 0.9f);

    // Another button ends at once.
    feedback.asked.clear();
    EXPECT_FALSE(g.Down({10, 90}, 0, 1000, kZButtonRight));
    EXPECT_TRUE(feedback.asked.empty());
}

TEST_F(Sliders, PageStepsAtTheHeadlessClock) {
    struct Step {
        uint32_t time;
        int32_t y;
        float want;
    };
    struct Case {
        const char* name;
        int32_t modifiers;
        std::vector<Step> steps;
    };
    // From 0.2, a press on the track above the handle; 0.01 per step.
    const Case cases[] = {
        {"plain",
         0,
         {{1000, 10, 0.21f},   // at once
          {1400, 10, 0.21f},
          {1500, 10, 0.21f},   // the next time itself is not past
          {1501, 10, 0.22f},   // 500 ms
          {1531, 10, 0.22f},
          {1532, 10, 0.23f},   // then 30 ms
          {2000, 95, 0.23f},   // the value under the mouse (0.15) is no longer above: stop
          {3000, 10, 0.23f}}},
        {"fine", kZModifierShift, {{1000, 10, 0.21f}, {1501, 10, 0.22f}, {1621, 10, 0.22f}, {1622, 10, 0.23f}}},
    };
    slider.SetSliderMode(kZSliderPageSteps);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider.SetValue(0.2f);
        const Step& first = c.steps.front();
        EXPECT_TRUE(g.Down({10, first.y}, c.modifiers, first.time));
        EXPECT_NEAR(slider.GetValue(), first.want, 1e-6);
        for (size_t i = 1; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_TRUE(g.Move({10, s.y}, c.modifiers, s.time));
            EXPECT_NEAR(slider.GetValue(), s.want, 1e-6) << s.time;
        }
        g.Up({10, 10});
    }
    // On the handle the press drags as usual.
    slider.SetValue(0.2f);
    EXPECT_TRUE(g.Down({10, 90}, 0, 5000));
    EXPECT_TRUE(g.Move({10, 80}, 0, 5001));
    EXPECT_NEAR(slider.GetValue(), 0.3f, 1e-6);
}

TEST_F(Sliders, HandleOnlyRefusesTheTrack) {
    slider.SetSliderMode(kZSliderHandleOnly);
    slider.SetValue(0.2f);
    EXPECT_FALSE(g.Down({10, 10}));
    EXPECT_TRUE(g.Down({10, 95}));  // on the handle: no jump
    EXPECT_TRUE(feedback.asked.empty());
    EXPECT_TRUE(g.Move({10, 85}));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.3f);
}

TEST_F(Sliders, EndlessModeHidesAndHomesTheCursor) {
    slider.SetSliderMode(kZSliderEndless);
    slider.SetValue(0.5f);
    EXPECT_TRUE(g.Down({10, 60}));
    EXPECT_TRUE(feedback.asked.empty());
    EXPECT_EQ(eventImp.GetCursorShowCount(), -1);
    EXPECT_TRUE(g.Move({10, -90}));  // 150 up: past the top
    EXPECT_FLOAT_EQ(feedback.Last(), 1.0f);
    ZPoint mouse;
    eventImp.GetCursorPosition(mouse);
    EXPECT_EQ(mouse, (ZPoint{10, 60}));  // brought home after the move
    EXPECT_TRUE(g.Move({10, 70}));       // 10 back from home: no reserve past the end
    EXPECT_FLOAT_EQ(feedback.Last(), 0.9f);
    eventImp.SetMousePosition({3, 3});
    EXPECT_FALSE(g.Up({10, 70}));
    EXPECT_EQ(eventImp.GetCursorShowCount(), 0);
    eventImp.GetCursorPosition(mouse);
    EXPECT_EQ(mouse, (ZPoint{10, 60}));

    // Past the bottom of a horizontal slider the same.
    ZSlider wide{&editor, {0, 0, 120, 20}, kTag};
    Feedback wideFeedback{&wide};
    Gesture<ZSlider> w{&event, &wide};
    wide.SetSliderMode(kZSliderEndless);
    wide.SetValue(0.5f);
    EXPECT_TRUE(w.Down({60, 10}));
    EXPECT_TRUE(w.Move({-40, 10}));
    EXPECT_TRUE(w.Move({80, 10}));
    EXPECT_FLOAT_EQ(wide.GetValue(), 0.2f);
    w.Up({80, 10});

    // Another button neither hides the cursor nor drags.
    EXPECT_FALSE(g.Down({10, 60}, 0, 1000, kZButtonRight));
    EXPECT_EQ(eventImp.GetCursorShowCount(), 0);
}

TEST_F(Sliders, ZeroTravelKeepsTheValue) {
    slider.SetHandleRect({0, 0, 20, 120});
    slider.SetValue(0.4f);
    for (int32_t mode : {0, 1, 3}) {
        slider.SetSliderMode(mode);
        g.Down({10, 10});
        g.Move({10, 50});
        g.Up({10, 50});
        EXPECT_EQ(slider.GetHandleRect(), (ZRect{0, 0, 20, 120})) << mode;
    }
    for (float v : feedback.asked) EXPECT_FLOAT_EQ(v, 0.4f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.4f);
}

TEST_F(Sliders, CreatorsConfigure) {
    ZSlider* s = ZSlider::Create(&editor, {0, 0, 100, 10}, {0, 0, 8, 10}, 2, 9);
    EXPECT_EQ(s->GetOrientation(), 9);
    EXPECT_EQ(s->GetHandleLength(), 8);
    EXPECT_EQ(s->GetTag(), 2);
    delete s;
    ZSlideSwitch* w = ZSlideSwitch::Create(&editor, {0, 0, 10, 100}, {0, 0, 10, 4}, 2, 6);
    EXPECT_EQ(w->GetOrientation(), 6);
    EXPECT_EQ(w->GetHandleLength(), 4);
    delete w;
}

// ---- slide switches ----

TEST_F(Sliders, SlideSwitchSnapsAndTakesPositionAreas) {
    ZSlideSwitch slide{&editor, {0, 0, 120, 20}, kTag};
    Feedback f{&slide};
    Gesture<ZSlideSwitch> s{&event, &slide};
    slide.SetStep(0.25f);
    slide.SetSliderMode(kZSliderEndless);
    EXPECT_EQ(slide.GetSliderMode(), kZSliderJump);
    EXPECT_EQ(slide.GetTravel(), 120);

    EXPECT_TRUE(s.Down({70, 10}));  // int(4 x 70 / 120) = 2
    EXPECT_EQ(f.asked, std::vector<float>{2.0f / 3.0f});
    EXPECT_TRUE(s.Move({75, 10}));  // same position: nothing
    EXPECT_TRUE(s.Move({29, 10}));  // int(4 x 29 / 120) = 0
    EXPECT_EQ(f.asked, (std::vector<float>{2.0f / 3.0f, 0.0f}));
    s.Up({29, 10});

    slide.AddPosition({100, 0, 120, 20}, 0);
    slide.AddPosition({0, 0, 10, 20}, -1);  // index 1: the entries before it
    EXPECT_EQ(slide.FindPosition(&event, {9, 5}), 1);
    EXPECT_EQ(slide.FindPosition(&event, {10, 5}), -1);  // right edge excluded
    EXPECT_EQ(slide.FindPosition(&event, {100, 0}), 0);
    EXPECT_EQ(slide.HitCode(&event, {110, 5}, 1, 0, 0), kZSliderOnPosition);
    f.asked.clear();
    EXPECT_TRUE(s.Down({110, 5}));  // the area's index first, then the track position
    EXPECT_EQ(f.asked, (std::vector<float>{0.0f, 1.0f}));
    s.Up({110, 5});

    slide.SetOrientation(9);  // reversed: x 70 -> 1 - 0.583 -> index 1
    f.asked.clear();
    s.Down({70, 10});
    EXPECT_FLOAT_EQ(f.Last(), 1.0f / 3.0f);
}

}  // namespace
