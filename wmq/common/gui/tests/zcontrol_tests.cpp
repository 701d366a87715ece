// The control base: defaults, storage binding, wheel, keys, reset click, step index, texts.
#include <cstring>
#include <limits>

#include "editor_fixture.h"

namespace {

using namespace wmqtest;

// Records the values a control asks for.
class Requests : public ZListener {
public:
    // Only records the request and never sets the control, so tests can tell asking for a value
    // from changing it.
    void ValueChanged(int32_t tag, float value) override { asked.push_back({tag, value}); }
    struct Request {
        int32_t tag;
        float value;
    };
    std::vector<Request> asked;
};

// No storage is set on this control, so it works from its own fields. requests is declared after
// control and destroyed before it, so the destructor body takes the listener off while both still
// exist.
class Controls : public EditorTest {
protected:
    Controls() { control.AddListener(&requests); }
    ~Controls() override { control.RemoveListener(&requests); }
    // OnMouseWheel has no modifier argument, so the modifiers go into the event first. Setting
    // them on every call keeps a Shift from one case out of the next.
    bool Wheel(int32_t delta, int32_t modifiers = 0) {
        eventImp.SetModifiers(modifiers);
        return control.OnMouseWheel(&event, {0, 0}, delta, 0);
    }
    bool Key(int32_t code) { return control.OnKeyDown(&event, 0, 0, code, 0); }
    float LastAsked() { return requests.asked.empty() ? -1.0f : requests.asked.back().value; }

    ZControl control{&editor, {0, 0, 10, 10}, 9};
    Requests requests;
};

TEST_F(Controls, Defaults) {
    EXPECT_EQ(control.GetValue(), 0.0f);
    EXPECT_EQ(control.GetDefaultValue(), 0.0f);
    EXPECT_EQ(control.GetStep(), 0.01f);
    EXPECT_EQ(control.GetPlainMin(), 0.0f);
    EXPECT_EQ(control.GetPlainMax(), 1.0f);
    EXPECT_EQ(control.GetSmallKeyStep(), 1);
    EXPECT_EQ(control.GetLargeKeyStep(), 10);
    EXPECT_EQ(control.GetFineDivider(), 3);
    EXPECT_EQ(control.GetTag(), 9);
    EXPECT_EQ(control.GetRect(), (ZRect{0, 0, 10, 10}));
    EXPECT_TRUE(control.IsResetClick(kZModifierControl));
    EXPECT_TRUE(control.IsFineClick(kZModifierShift));
}

TEST_F(Controls, WheelSteps) {
    struct Case {
        float value;
        int32_t delta, modifiers, divider;
        float asked;  // -1: no request
    };
    // The request is value + delta x step, with the step divided only while Shift is held: 0.5 +
    // 0.01 / 3 is about 0.5033, and -2 steps with a divider of 1 give 0.48.
    const Case cases[] = {
        {0.995f, 1, 0, 3, 1.0f},                  // 0.995 + 0.01 clamped
        {1.0f, 1, 0, 3, -1.0f},                   // already at the top: nothing
        {0.5f, 1, kZModifierShift, 3, 0.5f + 0.01f / 3.0f},
        {0.5f, -2, kZModifierShift, 1, 0.48f},    // a divider of 1 moves full steps
        {0.5f, 1, kZModifierShift, 0, 0.51f},     // below 1 counts as 1
    };
    for (const Case& c : cases) {
        requests.asked.clear();
        control.SetValue(c.value);
        control.SetFineDivider(c.divider);
        // The wheel counts as used exactly when a request went out, unlike a step key, which is
        // taken even at the top.
        EXPECT_EQ(Wheel(c.delta, c.modifiers), c.asked >= 0) << c.value << " " << c.delta;
        EXPECT_FLOAT_EQ(LastAsked(), c.asked);
        EXPECT_EQ(control.GetValue(), c.value);  // only the editor changes it
    }
}

TEST_F(Controls, KeySteps) {
    control.SetValue(0.95f);
    EXPECT_TRUE(Key(kZKeyPageUp));
    EXPECT_EQ(LastAsked(), 1.0f);  // 0.95 + 10 x 0.01 clamped
    // Requests do not move the value, so the next three keys all start from 0.5: +0.01, -0.01 and
    // -10 x 0.01.
    control.SetValue(0.5f);
    EXPECT_TRUE(Key(kZKeyUp));
    EXPECT_FLOAT_EQ(LastAsked(), 0.51f);
    EXPECT_TRUE(Key(kZKeyDown));
    EXPECT_FLOAT_EQ(LastAsked(), 0.49f);
    EXPECT_TRUE(Key(kZKeyPageDown));
    EXPECT_FLOAT_EQ(LastAsked(), 0.4f);
    EXPECT_FALSE(Key(kZKeyLeft));
    EXPECT_FALSE(control.OnKeyUp(&event, 0, 0, kZKeyUp, 0));
    // A held key keeps stepping.
    requests.asked.clear();
    EXPECT_TRUE(control.OnKeyRepeat(&event, 0, 0, kZKeyUp, 0));
    EXPECT_TRUE(control.OnKeyRepeat(&event, 0, 0, kZKeyUp, 0));
    EXPECT_EQ(requests.asked.size(), 2u);
    // At the top the key is still taken, but nothing is asked.
    requests.asked.clear();
    control.SetValue(1.0f);
    EXPECT_TRUE(Key(kZKeyUp));
    // With steps of 0 the target equals the current 0.5, so the key is taken without a request.
    // The check below covers this press and the one at the top.
    control.SetKeySteps(0, 0);
    control.SetValue(0.5f);
    EXPECT_TRUE(Key(kZKeyPageUp));
    EXPECT_TRUE(requests.asked.empty());
    // The most negative steps still step (down by page up, up by page down) and clamp.
    control.SetKeySteps(INT32_MIN, INT32_MIN);
    // Page down reverses the sign, and -INT32_MIN does not fit in int32_t, so the offset needs a
    // wider type. The move is 2^31 steps up, cut to 1.
    EXPECT_TRUE(Key(kZKeyPageDown));
    EXPECT_EQ(LastAsked(), 1.0f);
    EXPECT_TRUE(Key(kZKeyUp));
    EXPECT_EQ(LastAsked(), 0.0f);
}

TEST_F(Controls, StepIndex) {
    struct Case {
        float step, value;
        int32_t index;
    };
    // The number of positions is 1 / step, rounded: 0.25 gives 4 (last index 3), 0.6 gives 1.67
    // and so 2, 0.9 gives 1.11 and so 1. With 4 positions, 0.5 lies halfway between 1/3 and 2/3
    // and takes the upper index, 2.
    for (const Case& c : {Case{0.25f, 1.0f, 3}, Case{0.25f, 0.0f, 0}, Case{0.25f, 0.5f, 2}, Case{0.6f, 0.4f, 0},
                          Case{0.6f, 0.5f, 1}, Case{0.9f, 0.9f, 0}, Case{0.9f, 0.0f, 0}}) {
        control.SetStep(c.step);
        control.SetValue(c.value);
        EXPECT_EQ(control.GetStepIndex(), c.index) << c.step << " " << c.value;
    }
    control.SetStep(1.0f / 3.0f);  // n = 3: indices 0, 1, 2 are 0, 0.5, 1
    for (int32_t i : {0, 1, 2}) {
        control.SetStepIndex(i);
        EXPECT_FLOAT_EQ(control.GetValue(), 0.5f * float(i));
        EXPECT_EQ(control.GetStepIndex(), i);
    }
    control.SetStepIndex(7);
    EXPECT_EQ(control.GetValue(), 1.0f);
    control.SetStep(0.9f);
    // With one position, index / (n - 1) would divide by 0. The value becomes 0 instead, down from
    // the 1.0 set above.
    control.SetStepIndex(1);
    EXPECT_EQ(control.GetValue(), 0.0f);
}

TEST_F(Controls, SetValueMarksOnlyChanges) {
    control.SetValue(0.3f);
    control.SetDirty(false);
    control.SetValue(0.3f);
    EXPECT_FALSE(control.IsDirty());
    // Here -1 is compared with the tag like any other number, while UpdateFromStorage(-1) does
    // reach a control with another tag.
    control.SetValueIfTag(-1, 0.7f);
    EXPECT_EQ(control.GetValue(), 0.3f);
    control.SetValueIfTag(9, 0.7f);
    EXPECT_EQ(control.GetValue(), 0.7f);
    EXPECT_TRUE(control.IsDirty());
}

TEST_F(Controls, AControlClickAsksForTheDefaultOnce) {
    control.SetDefaultValue(0.25f);
    EXPECT_FALSE(control.DispatchMouseDown(&event, {5, 5}, kZButtonLeft, kZModifierControl, 0));
    ASSERT_EQ(requests.asked.size(), 1u);
    EXPECT_EQ(requests.asked[0].tag, 9);
    EXPECT_EQ(requests.asked[0].value, 0.25f);
    control.SetResetOnControlClick(false);
    control.DispatchMouseDown(&event, {5, 5}, kZButtonLeft, kZModifierControl, 0);
    EXPECT_EQ(requests.asked.size(), 1u);
    control.Hide();
    // Switched on again, so that being hidden is the only thing left to hold the request back.
    control.SetResetOnControlClick(true);
    EXPECT_FALSE(control.DispatchMouseDown(&event, {5, 5}, kZButtonLeft, kZModifierControl, 0));
    EXPECT_EQ(requests.asked.size(), 1u);
}

TEST_F(Controls, StorageBindingPullsRangeDefaultAndValue) {
    storage.SetStepSize(2, 0.25f);
    storage.SetMinimum(2, -6.0f);
    storage.SetMaximum(2, 6.0f);
    storage.SetDefaultNormalizedValue(2, 0.75f);
    ZControl bound(&editor, {}, 2), outside(&editor, {}, 4);
    bound.SetParameterStorage(&storage);
    outside.SetParameterStorage(&storage);
    EXPECT_EQ(bound.GetStep(), 0.25f);
    EXPECT_EQ(bound.GetPlainMin(), -6.0f);
    EXPECT_EQ(bound.GetPlainMax(), 6.0f);
    EXPECT_EQ(bound.GetDefaultValue(), 0.75f);
    EXPECT_FLOAT_EQ(bound.GetValue(), 0.3f);
    EXPECT_EQ(outside.GetStep(), 0.01f);  // tag 4 lies outside: own fields
    storage.SetNormalizedValue(2, 0.9f);
    // A new storage value does not reach the control by itself: an update for 3 passes tag 2 by,
    // and -1 includes it.
    bound.UpdateFromStorage(3);
    EXPECT_FLOAT_EQ(bound.GetValue(), 0.3f);
    bound.UpdateFromStorage(-1);
    EXPECT_FLOAT_EQ(bound.GetValue(), 0.9f);
    // Bound steps go through the storage (0.9 + 0.25 clamped).
    EXPECT_EQ(bound.OffsetValue(0.9f, 1, 1.0f), 1.0f);
}

void LongText(float, char* text) {
    std::memset(text, 'x', kZControlTextSize);  // no terminator of its own
}

void ShortText(float value, char* text) {
    std::strcpy(text, value > 0.5f ? "high" : "lo");
}

TEST_F(Controls, TextsAreCutAndTerminated) {
    char buffer[301];
    // Without a zero byte in the buffer, the string checks pass only if the control writes the
    // terminator itself.
    std::memset(buffer, '?', sizeof buffer);
    control.SetToTextFunction(ShortText);
    // The size leaves out the terminator: 3 gives "hig" plus a zero in the fourth byte, which is
    // why 300 goes with a buffer of 301.
    control.GetPlainValueText(0.9f, buffer, 3);
    EXPECT_STREQ(buffer, "hig");
    control.GetValueText(0.1f, buffer, 300);
    EXPECT_STREQ(buffer, "lo");
    // A function that fills the whole work buffer gives 255 bytes.
    control.SetToTextFunction(LongText);
    control.GetPlainValueText(0.0f, buffer, 300);
    EXPECT_EQ(std::strlen(buffer), 255u);
    // Without a function and without a storage the buffer is left alone.
    control.SetToTextFunction(nullptr);
    std::strcpy(buffer, "kept");
    control.GetPlainValueText(0.0f, buffer, 300);
    EXPECT_STREQ(buffer, "kept");
}

float Double(float v, float, float) {
    return v * 2.0f;
}
float Half(float v, float, float) {
    return v / 2.0f;
}

TEST_F(Controls, OwnConvertersComeFirst) {
    control.SetConverters({nullptr, Double, Half});
    control.SetValue(0.25f);
    EXPECT_EQ(control.GetPlainValue(), 0.5f);
    // 1.5 lies above the plain maximum of 1, yet Half receives it uncut: 1.5 / 2 = 0.75, where a
    // cut to 1 would give 0.5.
    control.SetPlainValue(1.5f);
    EXPECT_EQ(control.GetValue(), 0.75f);
    control.SetBoolValue(true);
    EXPECT_TRUE(control.GetBoolValue());
}

}  // namespace
