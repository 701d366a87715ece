// Dials and rotary switches: the angle mapper, the three knob modes, indicator grabbing,
// rotary positions and snapping, the drawn indicator.
#include <cmath>

#include "controls/zdial.h"
#include "value_control_fixture.h"

namespace {

using namespace wmqtest;

constexpr int32_t kTag = 20;  // outside the storage: the control's own step applies

// Points around the centre (50, 50) of a 100 x 100 dial at {0, 0}.
constexpr ZPoint kAbove{50, 10};  // absolute 180
constexpr ZPoint kBelow{50, 90};  // absolute 0
constexpr ZPoint kLeft{10, 50};   // absolute 90
constexpr ZPoint kRight{90, 50};  // absolute 270

TEST(VectorToDegree, AnglesAndRangeMapping) {
    ZVectorToDegree m;
    EXPECT_EQ(m.GetStart(), 45);
    EXPECT_EQ(m.GetEnd(), 315);
    m.SetCentre({50, 50});
    EXPECT_EQ(m.AngleOf(kBelow), 0);
    EXPECT_EQ(m.AngleOf(kLeft), 90);
    EXPECT_EQ(m.AngleOf(kAbove), 180);
    EXPECT_EQ(m.AngleOf(kRight), 270);
    // atan2(-2, 1) = -1.1071487 rad; x 360 / 2 pi = -63.43 -> -63; 270 + 63 = 333.
    EXPECT_EQ(m.AngleOf({51, 52}), 333);

    EXPECT_EQ(ZVectorToDegree::Normalise(-1), 359);
    EXPECT_EQ(ZVectorToDegree::Normalise(360), 0);
    EXPECT_EQ(ZVectorToDegree::Normalise(725), 5);

    struct Case {
        int32_t start, end, flags;
        int32_t reference, relStart, relEnd;
    };
    const Case cases[] = {
        {30, 330, 4, 0, 30, 330},      // mid 180 + 180 = 360 -> 0
        {135, 225, 4, 0, 135, 225},    // mid 180 + 180
        {330, 30, 4, 180, 150, 210},   // end < start clockwise: mid 180 itself
        {-151, 150, 4, 180, 29, 330},  // mid -1 / 2 = 0 toward zero (floor would give 179)
        {30, 330, 8, 180, 150, 210},   // counter-clockwise, start < end: 360 - 180; 180 + 360 - 30 = 510 -> 150
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " flags " << c.flags);
        m.SetRange(c.start, c.end);
        m.SetDirectionFlags(c.flags);
        EXPECT_EQ(m.GetReference(), c.reference);
        EXPECT_EQ(m.RelativeStart(), c.relStart);
        EXPECT_EQ(m.RelativeEnd(), c.relEnd);
        EXPECT_EQ(m.ToAbsolute(m.ToRelative(77)), 77);
    }
}

class Dials : public EditorTest {
protected:
    ZDial dial{&editor, {0, 0, 100, 100}, kTag};
    Feedback feedback{&dial};
    Gesture<ZDial> g{&event, &dial};
};

TEST_F(Dials, Defaults) {
    EXPECT_EQ(dial.GetKnobMode(), 2);
    EXPECT_EQ(dial.GetAngleStart(), 30);
    EXPECT_EQ(dial.GetAngleEnd(), 330);
    EXPECT_EQ(dial.GetDirectionFlags(), 4);
    EXPECT_EQ(dial.GetCentre(), (ZPoint{50, 50}));
    EXPECT_EQ(dial.GetGrabTolerance(), 30);
    EXPECT_EQ(dial.GetSensitivity(), 1.0f);
    ZDial odd{&editor, {10, 10, 31, 46}, kTag};
    EXPECT_EQ(odd.GetCentre(), (ZPoint{10, 18}));  // 21 / 2, 36 / 2
}

TEST_F(Dials, CircularClickJumpsAndOvershootMustBeTakenBack) {
    dial.SetKnobMode(kZKnobCircular);
    EXPECT_TRUE(g.Down(kAbove));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.5f);  // relative 180: (180 - 30) / 300
    g.Up(kAbove);

    feedback.asked.clear();
    EXPECT_TRUE(g.Down(kBelow));  // relative 0, 30 below the start: value 0, overshoot -30
    EXPECT_EQ(feedback.asked, std::vector<float>{0.0f});
    EXPECT_TRUE(g.Move({33, 97}));  // absolute 19 (atan2(-47, -17) = -109.9): -30 + 19 still below 0
    EXPECT_EQ(feedback.asked.size(), 1u);
    EXPECT_TRUE(g.Move(kLeft));  // +71 more: sum 60 -> 60 / 300
    EXPECT_FLOAT_EQ(feedback.Last(), 0.2f);
    EXPECT_FALSE(g.Up(kLeft));
}

TEST_F(Dials, CircularFineDragThenBackToTheMouse) {
    dial.SetKnobMode(kZKnobCircular);
    dial.SetValue(0.2f);
    EXPECT_TRUE(g.Down(kAbove, kZModifierShift));  // fine: no jump
    EXPECT_TRUE(feedback.asked.empty());
    EXPECT_TRUE(g.Move(kRight, kZModifierShift));  // 0.2 + 0.25 x 90 / 300
    EXPECT_FLOAT_EQ(feedback.Last(), 0.275f);
    EXPECT_TRUE(g.Move(kLeft));  // shift released: the value follows the mouse again
    EXPECT_FLOAT_EQ(feedback.Last(), 0.2f);  // (90 - 30) / 300
    EXPECT_TRUE(g.Move(kAbove));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.5f);
}

TEST_F(Dials, RelativeCircularAddsTheTurnedAngle) {
    dial.SetKnobMode(kZKnobRelativeCircular);
    dial.SetValue(0.4f);
    EXPECT_TRUE(g.Down(kAbove));
    EXPECT_TRUE(feedback.asked.empty());  // no jump
    EXPECT_TRUE(g.Move(kRight));          // a quarter turn clockwise: 90 / 300
    EXPECT_FLOAT_EQ(feedback.Last(), 0.7f);
    EXPECT_TRUE(g.Move(kBelow));  // on into the dead zone: 0.4 + 180 / 300 clamps to 1
    EXPECT_FLOAT_EQ(feedback.Last(), 1.0f);
    // With shift (fine) the count restarts from 1: a quarter turn back is 0.25 x 90 / 300.
    EXPECT_TRUE(g.Move(kRight, kZModifierShift));
    EXPECT_FLOAT_EQ(feedback.Last(), 1.0f - 0.075f);
}

TEST_F(Dials, RelativeCircularWrapsThroughTheDeadZone) {
    // Relative angles jump between 359 and 0 below the centre; each step is taken the short
    // way round: right (270) to below (0) is -270, i.e. +90 clockwise; back is +270, i.e. -90.
    dial.SetKnobMode(kZKnobRelativeCircular);
    dial.SetValue(0.2f);
    EXPECT_TRUE(g.Down(kRight));
    EXPECT_TRUE(g.Move(kBelow));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.5f);  // 0.2 + 90 / 300
    EXPECT_TRUE(g.Move(kLeft));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.8f);  // + 90 / 300
    EXPECT_TRUE(g.Move(kBelow));
    EXPECT_TRUE(g.Move(kRight));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.2f);  // two quarter turns back
}

TEST_F(Dials, LinearDrags) {
    struct Move {
        int32_t dx, dy, modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        float want;
    };
    // Step 0.01: each pixel right or up is 0.01 (0.0025 with shift), from 0.2.
    const Case cases[] = {
        {"right", {{50, 0, 0}}, 0.7f},
        {"up", {{0, -50, 0}}, 0.7f},
        {"right and up", {{10, -10, 0}}, 0.4f},
        {"left and down", {{-5, 5, 0}}, 0.1f},
        {"fine", {{50, 0, kZModifierShift}}, 0.325f},
        // 80 px past the top: the count restarts at 1, so 10 back is 0.9 at once.
        {"past the top and back", {{160, 0, 0}, {-10, 0, 0}}, 0.9f},
        {"past the bottom and back", {{-100, 0, 0}, {5, 0, 0}}, 0.05f},
        // Shift halfway: 0.4, then 20 fine pixels 0.05 more, without a jump.
        {"shift halfway", {{20, 0, 0}, {20, 0, kZModifierShift}}, 0.45f},
    };
    dial.SetKnobMode(kZKnobLinear);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dial.SetValue(0.2f);
        feedback.asked.clear();
        ZPoint p{50, 50};
        EXPECT_TRUE(g.Down(p));
        EXPECT_TRUE(feedback.asked.empty());
        for (const Move& m : c.moves) {
            p = {p.x + m.dx, p.y + m.dy};
            EXPECT_TRUE(g.Move(p, m.modifiers));
        }
        EXPECT_NEAR(dial.GetValue(), c.want, 1e-5);
        g.Up(p);
    }
}

TEST_F(Dials, RightButtonAndToleranceLimits) {
    for (int32_t mode : {0, 1, 2}) {
        dial.SetKnobMode(mode);
        EXPECT_FALSE(g.Down(kAbove, 0, 1000, kZButtonRight)) << mode;
    }
    EXPECT_TRUE(feedback.asked.empty());

    const int32_t tolerances[][2] = {{120, 90}, {-5, 0}, {45, 45}, {90, 90}, {0, 0}};
    for (const auto& t : tolerances) {
        dial.SetGrabTolerance(t[0]);
        EXPECT_EQ(dial.GetGrabTolerance(), t[1]) << t[0];
    }
}

TEST_F(Dials, IndicatorGrabIsMeasuredOnTheOppositeSide) {
    dial.SetKnobMode(kZKnobCircular);
    dial.SetValue(0.5f);  // the plain mapper puts 0.5 above the centre
    EXPECT_EQ(dial.HitCode(&event, kBelow, 1, 0, 0), kZDialHit);  // grabbing off
    dial.SetIndicatorGrab(true);
    // Turned mapper: reference 180; c = int(0.5 x 300 + 30) = 180; below is relative 180.
    EXPECT_EQ(dial.HitCode(&event, kBelow, 1, 0, 0), kZDialOnIndicator);
    EXPECT_EQ(dial.HitCode(&event, kAbove, 1, 0, 0), kZDialHit);  // relative 0
    EXPECT_EQ(dial.HitCode(&event, {150, 50}, 1, 0, 0), kZDialMiss);
    // A narrow zone, 170..190: (40, 90) is atan2(-40, -10) = -104.04 -> 270 + 104 = 14,
    // relative 194, just outside.
    dial.SetGrabTolerance(10);
    EXPECT_EQ(dial.HitCode(&event, kBelow, 1, 0, 0), kZDialOnIndicator);
    EXPECT_EQ(dial.HitCode(&event, {40, 90}, 1, 0, 0), kZDialHit);
    dial.SetGrabTolerance(30);
    dial.SetKnobMode(kZKnobLinear);
    EXPECT_EQ(dial.HitCode(&event, kBelow, 1, 0, 0), kZDialHit);

    // A press on the indicator keeps the value: the turned mapper reads 0.5 there.
    dial.SetKnobMode(kZKnobCircular);
    EXPECT_TRUE(g.Down(kBelow));
    EXPECT_FLOAT_EQ(feedback.Last(), 0.5f);
    EXPECT_TRUE(g.Move(kLeft));  // turned mapper: left is relative 270 -> 240 / 300
    EXPECT_FLOAT_EQ(feedback.Last(), 0.8f);
}

TEST_F(Dials, ZeroWidthRangeKeepsTheValue) {
    dial.SetAngleRange(200, 200);
    dial.SetValue(0.3f);
    for (int32_t mode : {0, 1}) {
        dial.SetKnobMode(mode);
        g.Down(kAbove);
        g.Move(kLeft);
        g.Move(kRight);
        g.Up(kRight);
    }
    for (float v : feedback.asked) EXPECT_FLOAT_EQ(v, 0.3f);
    EXPECT_FLOAT_EQ(dial.GetValue(), 0.3f);
}

TEST_F(Dials, CreateConfigures) {
    ZDial* d = ZDial::Create(&editor, {0, 0, 40, 40}, 3, 8, 20, 300, 7, 9);
    EXPECT_EQ(d->GetTag(), 3);
    EXPECT_EQ(d->GetDirectionFlags(), 8);
    EXPECT_EQ(d->GetAngleStart(), 20);
    EXPECT_EQ(d->GetAngleEnd(), 300);
    EXPECT_EQ(d->GetCentre(), (ZPoint{7, 9}));
    delete d;
}

// Through the editor: the editor's knob mode reaches the dial, the press is dispatched by
// the hit test and the accepted value comes back from the host side.
TEST_F(EditorTest, DialsTakeTheEditorsKnobModeAndTheHostsValue) {
    ZDial* dial = nullptr;
    ZRotarySwitch* rotary = nullptr;
    editor.build = [&](TestEditor& e) {
        dial = new ZDial(&e, {0, 0, 100, 100}, 1);
        rotary = new ZRotarySwitch(&e, {100, 0, 200, 100}, 2);
        rotary->SetAngleRange(135, 225);
        e.AddControl(dial);
        e.AddControl(rotary);
    };
    Open();
    rotary->SetStep(0.5f);  // after the storage has given its own
    editor.SetKnobMode(kZKnobCircular);
    EXPECT_EQ(dial->GetKnobMode(), kZKnobCircular);
    EXPECT_TRUE(Down(kAbove));
    Up(kAbove);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, 1);
    EXPECT_FLOAT_EQ(dial->GetValue(), 0.5f);

    // Below the switch's centre is refused: nothing is sent.
    EXPECT_FALSE(Down({150, 90}));
    EXPECT_EQ(wrapper.edits.size(), 1u);
    EXPECT_TRUE(Down({190, 50}));  // right of its centre: position 1
    Up({190, 50});
    EXPECT_FLOAT_EQ(rotary->GetValue(), 1.0f);
}

// ---- rotary switches ----

class Rotary : public EditorTest {
protected:
    ZRotarySwitch rotary{&editor, {0, 0, 100, 100}, kTag};
    Feedback feedback{&rotary};
    Gesture<ZRotarySwitch> g{&event, &rotary};
};

TEST_F(Rotary, RangeWidensByHalfAPosition) {
    EXPECT_EQ(rotary.GetSensitivity(), 0.05f);
    struct Case {
        float step;
        int32_t start, end;
        int32_t wantStart, wantEnd;
    };
    const Case cases[] = {
        // n = 4, m = 3: w = 300 / 8 = 37; 30 - 37 clamps to relative 1, 330 + 37 to 359.
        {0.25f, 30, 330, 1, 359},
        // n = 2, m = 1: w = 90 / 4 = 22.
        {0.5f, 135, 225, 113, 247},
        // n = 1, m = 0: w = 90 / 2 = 45.
        {1.0f, 135, 225, 90, 270},
    };
    for (const Case& c : cases) {
        rotary.SetStep(c.step);
        rotary.SetAngleRange(c.start, c.end);
        ZVectorToDegree m;
        rotary.SetUpAngleMapper(0, false, m);
        EXPECT_EQ(m.GetStart(), c.wantStart) << c.step;
        EXPECT_EQ(m.GetEnd(), c.wantEnd) << c.step;
    }
}

TEST_F(Rotary, TwoPositionsRefuseTheDeadZone) {
    rotary.SetStep(0.5f);
    rotary.SetAngleRange(135, 225);
    rotary.SetKnobMode(kZKnobCircular);
    // Widened to 113..247, tolerance (247 - 113) / 2 = 67: refused below 46 or above 314.
    struct Case {
        ZPoint p;
        int32_t code;
    };
    const Case cases[] = {
        {kBelow, kZDialRefused},  // relative 0
        {{51, 52}, kZDialRefused},  // absolute 333
        {{33, 97}, kZDialRefused},  // absolute 19
        {kLeft, kZDialHit},         // 90
        // The limits themselves: (1, 96) is atan2(-46, -49) = -136.8 -> -136 -> 270 + 136 = 46;
        // (1, 98) is atan2(-48, -49) = -135.6 -> 45; (80, 79) is atan2(-29, 30) = -44.03 -> 314;
        // (79, 80) is atan2(-30, 29) = -45.97 -> 315.
        {{1, 96}, kZDialHit},
        {{1, 98}, kZDialRefused},
        {{80, 79}, kZDialHit},
        {{79, 80}, kZDialRefused},
        {kRight, kZDialHit},        // 270
        {{150, 50}, kZDialMiss},
    };
    for (const Case& c : cases) EXPECT_EQ(rotary.HitCode(&event, c.p, 1, 0, 0), c.code) << P(c.p);

    // Indicator grabbing: the turned mapper's range (-45, 45) widens to (293, 67), reference
    // 180, relative 113..247 again. Right (270) reads 90 there: (90 - 113) / 134 is index 0;
    // left (90) reads 270: (270 - 113) / 134 = 1.17, index 1.
    rotary.SetIndicatorGrab(true);
    const struct {
        float value;
        ZPoint p;
        int32_t code;
    } grabs[] = {{0.0f, kRight, kZDialOnIndicator}, {1.0f, kRight, kZDialHit},
                 {1.0f, kLeft, kZDialOnIndicator}, {0.0f, kLeft, kZDialHit}};
    for (const auto& c : grabs) {
        rotary.SetValue(c.value);
        EXPECT_EQ(rotary.HitCode(&event, c.p, 1, 0, 0), c.code) << c.value << " " << P(c.p);
    }
    rotary.SetIndicatorGrab(false);
    rotary.SetValue(0.0f);

    EXPECT_FALSE(g.Down(kBelow));
    EXPECT_TRUE(feedback.asked.empty());
    EXPECT_TRUE(g.Down(kRight));  // (270 - 113) / 134 clamps to 1: index 1
    EXPECT_EQ(feedback.asked, std::vector<float>{1.0f});
    g.Up(kRight);
    rotary.SetKnobMode(kZKnobLinear);
    EXPECT_EQ(rotary.HitCode(&event, kBelow, 1, 0, 0), kZDialHit);
}

TEST_F(Rotary, PositionAreaClickSetsThePositionInEveryMode) {
    rotary.SetStep(0.25f);
    rotary.SetAngleRange(30, 330);
    const ZRect areas[] = {{0, 0, 10, 10}, {90, 0, 100, 10}};
    rotary.SetPositions(areas, 2);
    rotary.AddPosition({0, 90, 10, 100}, -1);  // index 2
    rotary.SetPositions(nullptr, 3);
    rotary.SetPositions(areas, 0);
    EXPECT_EQ(rotary.FindPosition(&event, {95, 9}), 1);
    EXPECT_EQ(rotary.FindPosition(&event, {100, 5}), -1);  // right edge excluded
    EXPECT_EQ(rotary.FindPosition(&event, {0, 90}), 2);
    EXPECT_EQ(rotary.FindPosition(&event, {3, 50}), -1);

    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        rotary.SetKnobMode(mode);
        rotary.SetValue(0.0f);
        feedback.asked.clear();
        EXPECT_EQ(rotary.HitCode(&event, {5, 95}, 1, 0, 0), kZDialOnPosition);
        EXPECT_TRUE(g.Down({5, 95}));
        EXPECT_EQ(feedback.asked, std::vector<float>{2.0f / 3.0f});  // once, also in mode 0
        g.Up({5, 95});
    }
}

TEST_F(Rotary, SnapsInEveryMode) {
    rotary.SetStep(0.25f);
    rotary.SetAngleRange(30, 330);
    // Linear: 0.25 x 0.05 per pixel, so a position per 20 pixels.
    rotary.SetKnobMode(kZKnobLinear);
    EXPECT_TRUE(g.Down({50, 50}));
    EXPECT_TRUE(g.Move({60, 50}));
    EXPECT_TRUE(feedback.asked.empty());  // 0.125: still index 0
    EXPECT_TRUE(g.Move({70, 50}));
    EXPECT_FLOAT_EQ(feedback.Last(), 1.0f / 3.0f);
    EXPECT_TRUE(g.Move({90, 50}));
    EXPECT_FLOAT_EQ(feedback.Last(), 2.0f / 3.0f);
    g.Up({90, 50});

    // Circular: relative 1..359, above (180) is 179 / 358 = 0.5 -> index 2.
    rotary.SetKnobMode(kZKnobCircular);
    rotary.SetValue(0.0f);
    feedback.asked.clear();
    EXPECT_TRUE(g.Down(kAbove));
    EXPECT_EQ(feedback.asked, std::vector<float>{2.0f / 3.0f});
    EXPECT_TRUE(g.Move(kRight));  // 2/3 + 90 / 358 = 0.92 -> index 3
    EXPECT_FLOAT_EQ(feedback.Last(), 1.0f);
}

// ---- drawn dial ----

TEST_F(Dials, DrawnIndicatorGeometryAndLight) {
    ZDrawDial d{&editor, {0, 0, 60, 60}, kTag};
    EXPECT_EQ(d.GetInnerRadius(), 10);  // (60 + 60) / 12
    EXPECT_EQ(d.GetOuterRadius(), 20);
    EXPECT_EQ(d.GetLightAngle(), 135);
    ZDrawDial wide{&editor, {0, 0, 72, 60}, kTag};
    EXPECT_EQ(wide.GetInnerRadius(), 11);  // 132 / 12
    EXPECT_EQ(wide.GetOuterRadius(), 22);
    d.SetColours({200, 0, 255}, {100, 100, 0});
    struct Case {
        float value;
        ZPoint inner, outer;
        ZColor color;
    };
    const Case cases[] = {
        // a = 180: straight up. phi = 90 degrees narrowed to float is 1.57079637, so
        // sin = 0.999999999999999: 10 x sin truncates to 9 and 20 x sin to 19.
        // b = 180 - 135 - 90 = -45; k = (cos 315 + 1) / 2 = 0.853553:
        // 100k + 100 = 185, 100 - 100k = 14, 255k = 217.
        {0.5f, {30, 21}, {30, 11}, {185, 14, 217}},
        // a = 30: phi 240 degrees as a float: cos -0.4999999, sin -0.8660255;
        // inner (30 + int(-4.99), 30 - int(-8.66)) = (26, 38), outer (30 - 9, 30 + 17).
        // b = -195; k = (cos 465 + 1) / 2 = 0.370590: 137, 62, 94.
        {0.0f, {26, 38}, {21, 47}, {137, 62, 94}},
    };
    for (const Case& c : cases) {
        ZPoint inner, outer;
        ZColor color;
        d.IndicatorFor(c.value, true, inner, outer, color);
        EXPECT_EQ(inner, c.inner) << c.value;
        EXPECT_EQ(outer, c.outer) << c.value;
        EXPECT_EQ(color, c.color) << c.value;
    }
    // Disabled state: its own (default) colours.
    ZPoint inner, outer;
    ZColor color;
    d.IndicatorFor(0.5f, false, inner, outer, color);
    EXPECT_EQ(color, (ZColor{185, 185, 185}));
}

}  // namespace
