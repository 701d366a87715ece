// Gesture tests of dials, sliders and switches: a listener that plays the editor (records
// each requested value and hands it back to the control) and helpers that press, move and
// release with scripted buttons, modifiers and times.
#pragma once

#include <cmath>
#include <vector>

#include "editor_fixture.h"

namespace wmqtest {

class Feedback : public ZListener {
public:
    explicit Feedback(ZControl* control) : mControl(control) { control->AddListener(this); }
    ~Feedback() override { mControl->RemoveListener(this); }
    void ValueChanged(int32_t, float value) override {
        asked.push_back(value);
        mControl->SetValue(value);
    }
    float Last() const { return asked.empty() ? -1.0f : asked.back(); }
    std::vector<float> asked;

private:
    ZControl* mControl;
};

// Drives one control's handlers directly (local points) through a headless event.
template <class Control>
class Gesture {
public:
    Gesture(ZEvent* event, Control* control) : mEvent(event), mControl(control) {}
    bool Down(ZPoint p, int32_t modifiers = 0, uint32_t time = 1000, int32_t buttons = kZButtonLeft) {
        return mControl->OnMouseDown(mEvent, p, buttons, modifiers, time);
    }
    bool Move(ZPoint p, int32_t modifiers = 0, uint32_t time = 1000) {
        return mControl->OnMouseMoved(mEvent, p, kZButtonLeft, modifiers, time);
    }
    bool Up(ZPoint p, uint32_t time = 1000) { return mControl->OnMouseMoved(mEvent, p, 0, 0, time); }

private:
    ZEvent* mEvent;
    Control* mControl;
};

}  // namespace wmqtest
