// Toggle switches: end thirds set the state, the middle third toggles on release; the
// animated switch's middle look.
#include "controls/ztoggleswitch.h"
#include "value_control_fixture.h"

namespace {

using namespace wmqtest;

constexpr int32_t kTag = 20;

class Toggles : public EditorTest {
protected:
    Toggles() { toggle.SetStep(0.5f); }
    // Horizontal, 90 px: thresholds 30 and 60.
    ZAnimToggleSwitch toggle{&editor, {0, 0, 90, 20}, kTag};
    Feedback feedback{&toggle};
    Gesture<ZAnimToggleSwitch> g{&event, &toggle};
};

TEST_F(Toggles, Defaults) {
    EXPECT_EQ(toggle.GetOrientation(), 5);
    EXPECT_EQ(toggle.GetLowThreshold(), 30);
    EXPECT_EQ(toggle.GetHighThreshold(), 60);
    ZToggleSwitch tall{&editor, {0, 0, 20, 100}, kTag};
    EXPECT_EQ(tall.GetOrientation(), 10);
    EXPECT_EQ(tall.GetLowThreshold(), 33);
    EXPECT_EQ(tall.GetHighThreshold(), 66);
    ZToggleSwitch* same = ZToggleSwitch::Create(&editor, {0, 0, 90, 20}, 1, 5, 40, 40);
    EXPECT_EQ(same->GetLowThreshold(), 30);  // equal thresholds are not taken
    delete same;
    ZToggleSwitch* set = ZToggleSwitch::Create(&editor, {0, 0, 90, 20}, 1, 9, 20, 70);
    EXPECT_EQ(set->GetOrientation(), 9);
    EXPECT_EQ(set->GetHighThreshold(), 70);
    delete set;
}

TEST_F(Toggles, Gestures) {
    struct Case {
        const char* name;
        int32_t flags;
        float step;
        float start;
        std::vector<int32_t> path;  // press, moves, release (x)
        std::vector<float> asked;
    };
    const Case cases[] = {
        {"off, press low", 5, 0.5f, 0.0f, {10, 10}, {}},
        {"on, press low turns off", 5, 0.5f, 1.0f, {10, 10}, {0.0f}},
        // The press is measured from the end that shows the state: on starts at the right end,
        // so a press on the left edge is a move and turns it off.
        {"on, press on the left edge turns off", 5, 0.5f, 1.0f, {0, 0}, {0.0f}},
        {"off, press high turns on", 5, 0.5f, 0.0f, {80, 80}, {1.0f}},
        {"off, middle click toggles on release", 5, 0.5f, 0.0f, {45, 45}, {1.0f}},
        {"on, middle click toggles", 5, 0.5f, 1.0f, {45, 45}, {0.0f}},
        {"middle dragged high: on during the drag only", 5, 0.5f, 0.0f, {45, 80, 80}, {1.0f}},
        {"thresholds belong to the ends", 5, 0.5f, 0.0f, {60, 30, 30}, {1.0f, 0.0f}},
        {"reversed: low end is on", 9, 0.5f, 0.0f, {10, 10}, {1.0f}},
        {"one position always reports 0", 5, 1.0f, 0.0f, {45, 45}, {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toggle.SetOrientation(c.flags);
        toggle.SetStep(c.step);
        toggle.SetValue(c.start);
        feedback.asked.clear();
        EXPECT_TRUE(g.Down({c.path.front(), 10}));
        for (size_t i = 1; i + 1 < c.path.size(); ++i) EXPECT_TRUE(g.Move({c.path[i], 10}));
        EXPECT_FALSE(g.Up({c.path.back(), 10}));
        EXPECT_EQ(feedback.asked, c.asked);
    }
}

TEST_F(Toggles, RefusedRequestIsNotRepeatedWhileTheMouseHoldsItsPlace) {
    ZToggleSwitch plain{&editor, {0, 0, 90, 20}, kTag};
    plain.SetStep(0.5f);
    struct Refusing : ZListener {
        void ValueChanged(int32_t, float value) override { asked.push_back(value); }
        std::vector<float> asked;
    } host;  // keeps the switch off
    plain.AddListener(&host);
    Gesture<ZToggleSwitch> p{&event, &plain};
    EXPECT_TRUE(p.Down({80, 10}));
    EXPECT_TRUE(p.Move({80, 15}));  // same place along the axis: nothing new
    EXPECT_TRUE(p.Move({85, 15}));  // moved: asked again
    EXPECT_EQ(host.asked, (std::vector<float>{1.0f, 1.0f}));
    plain.RemoveListener(&host);
}

TEST_F(Toggles, MiddleLookFollowsThePresets) {
    struct Case {
        int32_t preset;
        float value;
        int32_t idle, middle;
    };
    const Case cases[] = {
        {0, 0.0f, 0, 0},  // no middle frame: the state's frame stays
        {0, 1.0f, 1, 1},
        {1, 0.0f, 0, 1},
        {1, 1.0f, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << " " << c.value);
        toggle.SetFramePreset(c.preset);
        toggle.SetValue(c.value);
        EXPECT_EQ(toggle.CurrentFrame(true), c.idle);
        toggle.SetDirty(false);
        g.Down({45, 10});
        EXPECT_EQ(toggle.GetLook(), 1);
        EXPECT_TRUE(toggle.IsDirty());
        EXPECT_EQ(toggle.CurrentFrame(true), c.middle);
        g.Move({80, 10});  // out of the middle: the state again
        EXPECT_EQ(toggle.GetLook(), -1);
        g.Up({80, 10});
        toggle.SetValue(c.value);
    }
    // Presets past 1 change nothing; the disabled frames are separate.
    toggle.SetFramePreset(0);
    toggle.SetFramePreset(2);
    toggle.SetDisabledFrames(5, 6, 7);
    toggle.SetValue(1.0f);
    EXPECT_EQ(toggle.CurrentFrame(true), 1);
    EXPECT_EQ(toggle.CurrentFrame(false), 7);
    toggle.SetDisabledFramePreset(-1);
    EXPECT_EQ(toggle.CurrentFrame(false), 7);
}

}  // namespace
