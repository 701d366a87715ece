// Dials, sliders, switches, buttons and meters driven with extreme geometry, steps, frame
// counts, values and times: from a valid value every request stays in 0..1, and nothing
// overflows (the sanitizer build runs these too).
#include <cmath>
#include <limits>
#include <memory>

#include "controls/zbutton.h"
#include "controls/zdial.h"
#include "controls/zslider.h"
#include "controls/ztoggleswitch.h"
#include "controls/zvumeter.h"
#include "gui/zbitmap.h"
#include "gui/zheadlessbitmapimp.h"
#include "value_control_fixture.h"

namespace {

using namespace wmqtest;

// Pushes controls through whole gestures with arguments at the limits of their types. Scrub does
// most of the work: for each mode and start value it presses, drags and releases while a Feedback
// listener records each requested value and hands it back to the control. The requests are checked
// only when the start value was valid; the other calls have no expectation and pass by finishing
// without a crash or a sanitizer report.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Going from one extreme corner to the opposite one is a move of 4294967295, which does not fit in
// int32_t.
const ZPoint kPoints[] = {{0, 0}, {kMin, kMin}, {kMax, kMax}, {kMin, kMax}, {kMax, kMin}, {5, 5}, {-7, 3}};
// The first three are valid start values; the rest are out of range, not a number or infinite.
const float kValues[] = {0.0f, 0.5f, 1.0f, -3.0f, 7.0f, kNaN, kInf, -kInf};

class Extremes : public EditorTest {
protected:
    // Presses, drags through every point with and without shift and releases, in every mode.
    template <class Control>
    void Scrub(Control& control, std::initializer_list<int32_t> modes) {
        // Lives only as long as this call, so repeated Scrub calls on one control do not pile up
        // listeners. The control must outlive it, since its destructor unregisters from the
        // control.
        Feedback feedback{&control};
        Gesture<Control> g{&event, &control};
        for (int32_t mode : modes) {
            SetMode(control, mode);
            for (float v : kValues) {
                control.SetValue(v);
                // This is 256 ticks before the wrap. The shifted move is 600 later than the plain
                // one, so the next plain move comes 500 ticks earlier than its predecessor and
                // time also runs backwards.
                uint32_t t = 0xFFFFFF00u;  // the tick count wraps during the gesture
                g.Down(kPoints[0], 0, t);
                for (const ZPoint& p : kPoints) {
                    t += 100;
                    g.Move(p, 0, t);
                    g.Move(p, kZModifierShift, t + 600);
                }
                // Gesture sends the release as a move with no buttons held, 700 ticks after the
                // press.
                g.Up(kPoints[1], t);
                // A value the host set out of range may be echoed; from a valid one every
                // request stays valid.
                if (v >= 0.0f && v <= 1.0f) {
                    // A NaN request fails here too, because every ordered comparison with NaN is
                    // false.
                    for (float asked : feedback.asked) {
                        EXPECT_GE(asked, 0.0f) << "mode " << mode << " from " << v;
                        EXPECT_LE(asked, 1.0f) << "mode " << mode << " from " << v;
                    }
                }
                // Needed even when the check was skipped: values echoed from minus infinity would
                // otherwise be judged against the valid 0 that starts the next mode.
                feedback.asked.clear();
            }
        }
    }
    static void SetMode(ZDial& d, int32_t mode) { d.SetKnobMode(mode); }
    static void SetMode(ZSlider& s, int32_t mode) { s.SetSliderMode(mode); }
    // Chosen for controls that are neither a ZDial nor a ZSlider. Their mode list holds one entry
    // just to run the loop once.
    static void SetMode(ZControl&, int32_t) {}

    std::unique_ptr<ZBitmap> strip{
        new ZBitmap(new ZHeadlessBitmapImp("strip", 4, 8, std::vector<uint8_t>(4 * 8 * 4, 255)))};
    ZHeadlessCanvasImp imp{8, 8};
    ZOnscreenCanvas canvas{&imp};
};

TEST_F(Extremes, DialsAndRotarySwitches) {
    const ZRect rects[] = {{0, 0, 100, 100}, {kMin, kMin, kMax, kMax}, {kMax, kMax, kMin, kMin}};
    // Spans too wide for 32 bits, reversed ones and empty ones.
    const int32_t ranges[][2] = {{30, 330}, {kMin, kMax}, {kMax, kMin}, {200, 200}, {kMin, kMin}};
    // Steps down to ones whose position count does not fit 32 bits.
    const float steps[] = {0.25f, 0.0f, -1.0f, 1e-12f, kNaN, kInf};
    for (const ZRect& rect : rects) {
        for (const auto& range : ranges) {
            for (int32_t flags : {4, 8, 12, 0}) {
                ZDial dial{&editor, rect, 20};
                dial.SetAngleRange(range[0], range[1]);
                dial.SetDirectionFlags(flags);
                dial.SetIndicatorGrab(true);
                dial.SetGrabTolerance(kMax);
                dial.SetSensitivity(kInf);
                Scrub(dial, {0, 1, 2, -1});

                ZRotarySwitch rotary{&editor, rect, 20};
                rotary.SetAngleRange(range[0], range[1]);
                rotary.SetDirectionFlags(flags);
                rotary.SetIndicatorGrab(true);
                const ZRect areas[] = {{kMin, kMin, kMax, 1}};
                rotary.SetPositions(areas, 1);
                rotary.AddPosition({0, 0, 1, 1}, kMax);
                // The same rotary switch goes through all the steps, so each new step meets the
                // state left by the previous gestures.
                for (float step : steps) {
                    rotary.SetStep(step);
                    Scrub(rotary, {0, 1, 2});
                }
            }
        }
    }
}

TEST_F(Extremes, DrawnDialsAndFilmStripCounts) {
    // The strip holds four 2-pixel frames. These counts include none, negative ones, one whose
    // predecessor does not fit in int32_t and one whose total height does not.
    for (int32_t frames : {kMin, -1, 0, 1, kMax}) {
        std::unique_ptr<ZAnimDial> dial{
            ZAnimDial::Create(&editor, {0, 0, 4, 4}, 20, strip.get(), frames, 2, {0, 0}, 4, 30, 330, 2, 2)};
        std::unique_ptr<ZAnimSlider> slider{
            ZAnimSlider::Create(&editor, {0, 0, 4, 4}, {0, 0, 1, 4}, 20, strip.get(), frames, 2, {0, 0}, 5)};
        std::unique_ptr<ZAnimVuMeter> meter{
            ZAnimVuMeter::Create(&editor, {0, 0, 4, 4}, 0, strip.get(), frames, 2, {0, 0})};
        for (float v : kValues) {
            // The casts give the braced list a single element type, without which the loop could
            // not deduce one.
            for (ZControl* c : {static_cast<ZControl*>(dial.get()), static_cast<ZControl*>(slider.get()),
                                static_cast<ZControl*>(meter.get())}) {
                c->SetValue(v);
                c->DrawEnabled(&canvas, 0);
            }
        }
    }
    ZDrawDial drawn{&editor, {kMin, kMin, kMax, kMax}, 20};
    drawn.SetRadii(kMax, kMin);
    drawn.SetLightAngle(kMin);
    drawn.SetAngleRange(kMin, kMax);
    // Only the indicator's geometry and colour are computed, with nothing drawn; the results are
    // discarded.
    for (float v : kValues) {
        ZPoint inner, outer;
        ZColor color;
        drawn.IndicatorFor(v, true, inner, outer, color);
    }
}

TEST_F(Extremes, SlidersAndSwitches) {
    const ZRect rects[] = {{0, 0, 20, 120}, {kMin, kMin, kMax, kMax}, {kMax, 0, kMin, 10}, {0, 0, 0, 0}};
    // The last handle is larger than the ordinary rect, so the travel is negative: 20 - 500 = -480
    // across and 120 - 500 = -380 down.
    const ZRect handles[] = {{0, 0, 20, 20}, {kMin, kMin, kMax, kMax}, {0, 0, 500, 500}};
    for (const ZRect& rect : rects) {
        for (const ZRect& handle : handles) {
            // The first four pair bit 1 or 2 with bit 4 or 8; 0 sets no bit and -1 sets them all.
            for (int32_t flags : {5, 9, 6, 10, 0, -1}) {
                ZSlider slider{&editor, rect, 20};
                slider.SetHandleRect(handle);
                slider.SetOrientation(flags);
                Scrub(slider, {0, 1, 2, 3, 7});
                // Computed from whatever value the last gesture left, one that began at minus
                // infinity.
                slider.GetHandleRect();

                ZSlideSwitch slide{&editor, rect, 20};
                slide.SetHandleRect(handle);
                slide.SetOrientation(flags);
                slide.SetStep(1e-12f);
                slide.AddPosition({kMin, kMin, kMax, kMax}, kMax);
                Scrub(slide, {1});
            }
        }
        ZAnimToggleSwitch toggle{&editor, rect, 20};
        // Tried in both orders, so one of the two passes has the first threshold far above the
        // second.
        toggle.SetThresholds(kMax, kMin);
        Scrub(toggle, {0});
        toggle.SetThresholds(kMin, kMax);
        toggle.SetStep(kNaN);
        Scrub(toggle, {0});
        // Draws with a NaN step and no bitmap given to the switch.
        toggle.DrawEnabled(&canvas, 0);
    }
}

TEST_F(Extremes, ButtonTimes) {
    std::unique_ptr<ZClickButton> click{ZClickButton::Create(&editor, {0, 0, 10, 10}, 1, 7, kMin)};
    Scrub(*click, {0});
    // The same button goes from the most negative interval to the largest, so adding it to a tick
    // count is tried at both ends.
    click->SetRepeatInterval(kMax);
    Scrub(*click, {0});
    std::unique_ptr<Z8AnimOnOffButton> eight{
        Z8AnimOnOffButton::Create(&editor, {0, 0, 10, 10}, 1, strip.get(), 2, 2, {0, 0}, 0, 15, kMin)};
    // Scrub does not call OnMouseOver, so it is driven here, with times that jump to the last tick
    // and back.
    for (uint32_t t : {0u, 0xFFFFFFFFu, 7u}) eight->OnMouseOver(&event, {1, 1}, 0, 0, t);
    Scrub(*eight, {0});
    eight->SetStepTime(kMax);
    Scrub(*eight, {0});
}

}  // namespace
