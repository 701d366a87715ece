// The editor model: opening, host messages, the parameter path, meters, input routing,
// drawing around a modal pane, bitmaps, tooltip and the lifetime of panes.
#include <cmath>
#include <limits>

#include "dsp/zliveobjects.h"
#include "editor_fixture.h"
#include "gui/zbitmap.h"
#include "gui/zheadlesstooltipwindow.h"
#include "gui/zoffscreencanvas.h"
#include "gui/ztooltip.h"

namespace {

using namespace wmqtest;

// ---- open, messages, registry ----

TEST_F(EditorTest, UnansweredQueriesOpenWithThePresets) {
    // Opening may not depend on a storage. With the pointer null the editor still has to open, and
    // the hooks then report the preset values 44100, 1024, 0 and 0.
    wrapper.storage = nullptr;
    Open();
    EXPECT_TRUE(editor.IsOpen());
    EXPECT_EQ(editor.sampleRate, 44100.0);
    EXPECT_EQ(editor.blockSize, 1024);
    EXPECT_EQ(editor.bypass, 0);
    EXPECT_EQ(editor.channelCount, 0);
}

// Each value differs from the preset checked in the test above (44100, 1024, 0, 0), so a query
// whose answer never reached its hook cannot pass by accident.
TEST_F(EditorTest, AnsweredQueriesReachTheHooks) {
    wrapper.sampleRate = 96000.0;
    wrapper.blockSize = 64;
    wrapper.bypass = true;
    wrapper.channelCount = 2;
    Open();
    EXPECT_EQ(editor.sampleRate, 96000.0);
    EXPECT_EQ(editor.blockSize, 64);
    EXPECT_EQ(editor.bypass, 1);
    EXPECT_EQ(editor.channelCount, 2);
    EXPECT_EQ(editor.GetParameterStorage(), &storage);
}

TEST_F(EditorTest, OpenTwiceAndCloseTwiceAreHarmless) {
    int builds = 0;
    // The build hook counts its own runs. A second Open on an open editor must not build again
    // (count stays 1), while Open after Close builds afresh (count 2).
    editor.build = [&](TestEditor&) { ++builds; };
    Open();
    Open();
    EXPECT_EQ(builds, 1);
    editor.Close();
    editor.Close();
    EXPECT_FALSE(editor.IsOpen());
    Open();
    EXPECT_EQ(builds, 2);
}

// The codes fall into three groups here: 5, 6, 9, 10, 12 and 13 read their data and refuse null,
// 1, 3, 4, 7 and 8 accept null, and 0, 11, 14 and 5000 are refused even with a valid pointer.
TEST_F(EditorTest, HandleMessageAnswersTheTableOnly) {
    double rate = 48000.0;
    int32_t number = 3;
    bool flag = true;
    struct Case {
        int32_t code;
        void* data;
        bool handled;
    };
    const Case cases[] = {
        {0, &number, false},  {1, nullptr, true},  {2, &storage, true}, {3, nullptr, true},
        {4, nullptr, true},   {5, &rate, true},    {5, nullptr, false}, {6, &number, true},
        {6, nullptr, false},  {7, nullptr, true},  {8, nullptr, true},  {9, &flag, true},
        {9, nullptr, false},  {10, &number, true}, {10, nullptr, false}, {11, &number, false},
        {12, &number, true},  {12, nullptr, false}, {13, &number, true}, {13, nullptr, false},
        {14, &number, false}, {5000, &number, false},
    };
    // The cases run in table order on one editor. For the codes that need data, the null case
    // follows the accepted one, so the values checked afterwards also show that a refused message
    // leaves the earlier value in place.
    for (const Case& c : cases) EXPECT_EQ(editor.HandleMessage(c.code, c.data), c.handled) << c.code;
    EXPECT_EQ(editor.sampleRate, 48000.0);
    EXPECT_EQ(editor.bypass, 1);
    int32_t setting = -1;
    EXPECT_EQ(editor.GetChannelSetting(setting), 0);
    EXPECT_EQ(setting, 3);
}

// Code 5000 is answered as a query by writing the editor's address through the data pointer,
// although HandleMessage refuses the same number. A null target and the message code 5 are both
// turned down.
TEST_F(EditorTest, QueryFiveThousandAnswersTheEditorWhichIsRegistered) {
    ZGuiEditor* self = nullptr;
    EXPECT_TRUE(editor.HandleQuery(5000, &self));
    EXPECT_EQ(self, &editor);
    EXPECT_FALSE(editor.HandleQuery(5000, nullptr));
    EXPECT_FALSE(editor.HandleQuery(5, &self));
    EXPECT_TRUE(ZLiveObjects::Contains(kZLiveEditor, &editor));
    // Holds just the address, so that the registry can still be asked after the inner editor is
    // destroyed. Contains has to compare addresses and must not follow the pointer.
    const void* gone;
    {
        TestEditor other(&wrapper);
        gone = &other;
        EXPECT_TRUE(ZLiveObjects::Contains(kZLiveEditor, gone));
    }
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveEditor, gone));
}

// Nothing has been called on the editor when the report is checked, so it comes from the
// constructor. The object must remain usable afterwards: sending to the effect returns false
// instead of going through the null wrapper.
TEST_F(EditorTest, NullWrapperIsReported) {
    TestEditor orphan(nullptr);
    ASSERT_FALSE(asserts.reports.empty());
    EXPECT_EQ(asserts.reports[0].expression, "inEditorWrapper != 0L");
    EXPECT_FALSE(orphan.SendToEffect(1, nullptr));
}

// ---- parameter path ----

class ParameterPath : public EditorTest {
protected:
    // The hook must be in place before Open, because Open runs it. It fills controls and stray as
    // a side effect, so neither can be used earlier.
    void SetUp() override {
        editor.build = [this](TestEditor& e) {
            for (int32_t tag : {0, 0, 2}) {
                auto* c = new ZControl(&e, {0, 0, 10, 10}, tag);
                e.AddControl(c);
                controls.push_back(c);
            }
            stray = new ZControl(&e, {0, 0, 10, 10}, -1);
            e.AddControl(stray);
        };
        Open();
    }
    // Indexed by order of creation, not by tag: entries 0 and 1 both carry tag 0 and entry 2
    // carries tag 2.
    std::vector<ZControl*> controls;
    ZControl* stray = nullptr;
};

// Opening alone moves the controls; no idle step is needed. Both controls of tag 0 get parameter 0
// (0.1) and the last one gets parameter 2 (0.3).
TEST_F(ParameterPath, OpenPushesEveryStoredValue) {
    EXPECT_FLOAT_EQ(controls[0]->GetValue(), 0.1f);
    EXPECT_FLOAT_EQ(controls[1]->GetValue(), 0.1f);
    EXPECT_FLOAT_EQ(controls[2]->GetValue(), 0.3f);
}

TEST_F(ParameterPath, GesturesAreClampedForHostAndControls) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float wanted, sent;
    };
    // NaN has its own row because it compares false with both limits, so a clamp made of two plain
    // comparisons would let it through. The sent values 0, 0.25 and 1 are exact in binary, which
    // permits the exact comparisons below.
    for (const Case& c : {Case{1.3f, 1.0f}, Case{-0.2f, 0.0f}, Case{nan, 0.0f}, Case{0.25f, 0.25f}}) {
        wrapper.edits.clear();
        // The wanted value is only a request. The editor clamps it, sends one edit to the host and
        // writes the clamped value back to the controls of that tag, so 1.3 leaves controls 0 and
        // 1 at 1.0.
        controls[0]->NotifyValueChanged(0, c.wanted);
        ASSERT_EQ(wrapper.edits.size(), 1u);
        EXPECT_EQ(wrapper.edits[0].index, 0);
        EXPECT_EQ(wrapper.edits[0].value, c.sent) << c.wanted;
        // Both controls of tag 0 move; the one of tag 2 does not.
        EXPECT_EQ(controls[0]->GetValue(), c.sent);
        EXPECT_EQ(controls[1]->GetValue(), c.sent);
        EXPECT_FLOAT_EQ(controls[2]->GetValue(), 0.3f);
    }
}

TEST_F(ParameterPath, TagsOutsideTheStorageEditNothingButSetTheFlag) {
    // This idle step clears the changed flag left by opening, so that a set flag in the loop can
    // only come from the gesture. The point lies well outside the 10 by 10 controls.
    Idle({500, 500});
    ASSERT_FALSE(editor.IsParameterChanged());
    // The three tags are one below the range, the first index past its end and one far beyond. The
    // idle step at the end of each round clears the flag again for the next tag.
    for (int32_t tag : {-1, kParameterCount, 99}) {
        stray->NotifyValueChanged(tag, 1.7f);
        EXPECT_TRUE(wrapper.edits.empty()) << tag;
        EXPECT_TRUE(editor.IsParameterChanged());
        Idle({500, 500});
    }
    // Tag -1 is no wildcard for values: only the control whose own tag is -1 took the raw,
    // unclamped value.
    EXPECT_FLOAT_EQ(controls[0]->GetValue(), 0.1f);
    EXPECT_EQ(stray->GetValue(), 1.7f);
}

TEST_F(ParameterPath, StorageChangesArePickedUpAtIdle) {
    Idle({500, 500});
    // Writing to the storage directly tells the editor nothing, so the control still shows 0.3
    // until the next idle step finds the difference.
    storage.SetNormalizedValue(2, 0.8f);
    EXPECT_FLOAT_EQ(controls[2]->GetValue(), 0.3f);
    Idle({500, 500});
    EXPECT_FLOAT_EQ(controls[2]->GetValue(), 0.8f);
    EXPECT_FALSE(editor.IsParameterChanged());  // cleared by the same idle step
    // Nothing changed since: the next step touches no control.
    editor.SetDirty(false);
    // The previous step moved this control to 0.8 and may have left it dirty. Clearing the flag by
    // hand means that a dirty control after the next step would have been touched by that step.
    controls[2]->SetDirty(false);
    Idle({500, 500});
    EXPECT_FALSE(controls[2]->IsDirty());
}

TEST_F(EditorTest, AStorageHandedOverAfterOpenIsSynchronisedInFull) {
    wrapper.storage = nullptr;  // opened without a storage: nothing cached
    ZControl* c = nullptr;
    editor.build = [&](TestEditor& e) {
        c = new ZControl(&e, {0, 0, 10, 10}, 3);
        e.AddControl(c);
    };
    Open();
    ASSERT_TRUE(editor.HandleMessage(kZEditorStorage, &storage));
    // SetValue moves only the control and leaves the storage at 0.4. The gap shows whether an idle
    // step sends the value: the first one pulls the control back to 0.4, the second leaves 0.9
    // alone.
    c->SetValue(0.9f);
    Idle({500, 500});  // every index lies past the empty cache
    EXPECT_FLOAT_EQ(c->GetValue(), 0.4f);
    c->SetValue(0.9f);
    Idle({500, 500});  // now cached: nothing is sent again
    EXPECT_EQ(c->GetValue(), 0.9f);
}

TEST_F(ParameterPath, UpdateParameterRereadsOneParameter) {
    storage.SetNormalizedValue(0, 0.6f);
    // Message 12 carries the index only; the new value is read from the storage. No edit may
    // result, since the change did not start with a gesture and the host would get it back as a
    // new one.
    int32_t index = 0;
    EXPECT_TRUE(editor.HandleMessage(12, &index));
    EXPECT_FLOAT_EQ(controls[0]->GetValue(), 0.6f);
    EXPECT_FLOAT_EQ(controls[1]->GetValue(), 0.6f);
    EXPECT_TRUE(wrapper.edits.empty());
}

TEST_F(ParameterPath, AHostReportGoesThroughTheWrapper) {
    // Unlike a gesture with tag -1, which is filtered out before the host sees it, a report of -1
    // is passed on unchanged.
    editor.UpdateHostParameter(-1);
    editor.UpdateHostParameter(2);
    EXPECT_EQ(wrapper.reports, (std::vector<int32_t>{-1, 2}));
}

TEST_F(ParameterPath, BroadcastsReachControlsByTag) {
    // Tag 0 hides both controls that share it. For showing and for the mouse setting, -1 addresses
    // controls whatever their tag, which controls[0] and controls[1] prove because neither is
    // tagged -1.
    editor.HideControls(0);
    EXPECT_FALSE(controls[0]->IsVisible() || controls[1]->IsVisible());
    EXPECT_TRUE(controls[2]->IsVisible());
    editor.ShowControls(-1);
    EXPECT_TRUE(controls[0]->IsVisible() && stray->IsVisible());
    editor.SetControlsEnabled(2, false);
    EXPECT_FALSE(controls[2]->IsEnabled());
    editor.SetControlsMouseEnabled(-1, false);
    EXPECT_FALSE(controls[1]->IsMouseEnabled());
    editor.SetControlValue(-1, 0.9f);  // no wildcard for values
    EXPECT_FLOAT_EQ(controls[0]->GetValue(), 0.1f);
    EXPECT_EQ(stray->GetValue(), 0.9f);
    // Values set from the editor's side are not gestures, so none of the calls above may have
    // produced an edit for the host.
    EXPECT_TRUE(wrapper.edits.empty());
}

// A control that records the modes the editor hands out.
class ModeControl : public ZControl {
public:
    using ZControl::ZControl;
    void SetKnobMode(int32_t mode) override { knob = mode; }
    void SetSliderMode(int32_t mode) override { slider = mode; }
    // Both start at -1, a value the test never sends, so a setter that was not called shows up.
    // The modes sent, 2 and 1, differ so that crossed calls would show as well.
    int32_t knob = -1, slider = -1;
};

TEST_F(EditorTest, KnobAndSliderModesReachEveryControl) {
    ModeControl* c = nullptr;
    editor.build = [&](TestEditor& e) {
        c = new ModeControl(&e, {}, 0);
        e.AddControl(c);
        // A plain ZControl stands beside the recording one, so the base class has to accept the
        // mode calls without an override.
        e.AddControl(new ZControl(&e, {}, 1));
    };
    Open();
    editor.SetKnobMode(2);
    editor.SetSliderMode(1);
    EXPECT_EQ(c->knob, 2);
    EXPECT_EQ(c->slider, 1);
}

// ---- meters ----

class Meters : public EditorTest {
protected:
    // The buffer is handed to the wrapper in the constructor, so it is there before a test calls
    // Open.
    Meters() { wrapper.vuBuffer = &buffer; }
    // Only stores the hook. Each test calls Open itself, which lets it switch the meters off
    // before the editor opens.
    void Build() {
        editor.build = [this](TestEditor& e) {
            for (int32_t channel : {0, 1}) {
                auto* m = new ZControl(&e, {0, 0, 5, 5}, channel);
                e.AddVuMeter(m);
                meters.push_back(m);
            }
        };
    }
    ZVuBuffer buffer{2, 0.0f};
    std::vector<ZControl*> meters;
};

// A meter's tag is the channel it reads: tag 0 shows 0.5 and tag 1 shows 0.25. Different readings
// make a mix-up of the channels visible.
TEST_F(Meters, ReadingsFollowTheBufferAndMetersTakeNoMouse) {
    Build();
    Open();
    buffer.SetValue(0, 0.5f);
    buffer.SetValue(1, 0.25f);
    Idle({1, 1});
    EXPECT_EQ(meters[0]->GetValue(), 0.5f);
    EXPECT_EQ(meters[1]->GetValue(), 0.25f);
    EXPECT_FALSE(meters[0]->IsMouseEnabled());
}

TEST_F(Meters, SwitchedOffMetersFadeToExactlyZero) {
    Build();
    Open();
    buffer.SetValue(0, 0.5f);
    editor.SetMeterActive(false);
    Idle({1, 1});
    // One step: gain 1 + (0 - 1) x (1 - e^-0.1) = 0.9048374, less 1.2e-7 = 0.9048373;
    // reading 0.5 x 0.9048373 = 0.45241865.
    EXPECT_NEAR(meters[0]->GetValue(), 0.45241865f, 1e-7f);
    int steps = 1;
    // Multiplying alone would only approach zero; the small amount taken off at each step is what
    // lets the gain arrive there. By the step worked out above this takes roughly 136 rounds, and
    // the limit of 1000 stops the loop if the fade never ends.
    while (meters[0]->GetValue() != 0.0f && steps < 1000) {
        Idle({1, 1});
        ++steps;
    }
    EXPECT_EQ(meters[0]->GetValue(), 0.0f);
    EXPECT_LT(steps, 1000);
    EXPECT_EQ(editor.GetMeterGain(), 0.0f);
    // Back on: full readings at once.
    editor.SetMeterActive(true);
    // There is no fade in the other direction: a single step returns the full 0.5, which stayed in
    // the buffer throughout.
    Idle({1, 1});
    EXPECT_EQ(meters[0]->GetValue(), 0.5f);
}

TEST_F(Meters, MetersSwitchedOffBeforeOpenReadZero) {
    Build();
    // Switched off before opening, the meters must start at zero gain and not fade down from full.
    // The buffer holds 0.5 at the idle step, so the zero reading comes from the gain and not from
    // an empty channel.
    editor.SetMeterActive(false);
    Open();
    buffer.SetValue(0, 0.5f);
    Idle({1, 1});
    EXPECT_EQ(meters[0]->GetValue(), 0.0f);
    EXPECT_FALSE(editor.IsMeterFading());
}

// ---- input routing ----

class Routing : public EditorTest {
protected:
    void SetUp() override {
        editor.build = [this](TestEditor& e) {
            // Pane rectangles are relative to this view at (100, 50). In editor coordinates a
            // covers {110, 70, 160, 90} and b covers {170, 70, 220, 90}.
            auto* group = new ZView(&e, {100, 50, 300, 150});
            e.AddView(group);
            a = new ProbePane(&e, {10, 20, 60, 40}, "a", &log);
            b = new ProbePane(&e, {70, 20, 120, 40}, "b", &log);
            e.AddPaneToView(group, a);
            e.AddPaneToView(group, b);
        };
        Open();
    }
    // Editor points inside a and b.
    static constexpr ZPoint kA = {115, 75};
    // Handlers receive points in the system of the parent view, not of the pane: (115, 75) arrives
    // as (15, 25) and (175, 75) as (75, 25). The numbers in the log lines below follow from this.
    static constexpr ZPoint kB = {175, 75};
    ProbePane* a = nullptr;
    ProbePane* b = nullptr;
};

TEST_F(Routing, PointsReachHandlersInLocalCoordinates) {
    // The event's own mouse position differs from the point passed to the call, so the two can be
    // told apart: (120, 80) less the view's (100, 50) gives the (20, 30) expected in lastMouse.
    eventImp.SetMouse({120, 80});
    EXPECT_TRUE(Down(kA));
    EXPECT_EQ(log, (std::vector<std::string>{"a down 15 25 1"}));
    EXPECT_EQ(a->lastMouse, (ZPoint{20, 30}));  // the event answers in the same system
    EXPECT_EQ(editor.GetCapturePane(), a);
    EXPECT_EQ(editor.GetFocusPane(), a);
    // Starts at a value the editor would not leave behind, so that an offset that was never
    // written is not taken for a restored zero.
    ZPoint offset{-1, -1};
    event.GetOffset(offset);
    EXPECT_EQ(offset, (ZPoint{0, 0}));  // restored after the dispatch
}

TEST_F(Routing, ClicksTwoAndFourAreDoubleClicksThreeIsNot) {
    // The clicks are 100 apart, inside the limit of 500. A double click adds 8 to the buttons, so
    // a left press logs 9 and its release 8. The second click uses up the pair, so the third
    // counts as a first click again.
    for (uint32_t t : {1000u, 1100u, 1200u, 1300u}) {
        Down(kA, kZButtonLeft, t);
        Up(kA, t);
    }
    // The first release also makes a the hover pane.
    EXPECT_EQ(log, (std::vector<std::string>{"a down 15 25 1", "a up 15 25 0", "a enter", "a down 15 25 9",
                                             "a up 15 25 8", "a down 15 25 1", "a up 15 25 0", "a down 15 25 9",
                                             "a up 15 25 8"}));
}

TEST_F(Routing, NoDoubleClickOnePixelAwayOrTooLate) {
    // A press that fails the test becomes the new reference. The second fails on position, the
    // third comes 501 after the second, and the fourth is measured from the third: 2011 - 1511 =
    // 500, which still counts.
    Down(kA, kZButtonLeft, 1000);
    Down({kA.x + 1, kA.y}, kZButtonLeft, 1010);
    Down({kA.x + 1, kA.y}, kZButtonLeft, 1511);  // 1010 + 500 < 1511
    Down({kA.x + 1, kA.y}, kZButtonLeft, 2011);  // exactly at the limit: double
    std::vector<std::string> downs;
    // Without an Up in between, each further press first releases the capture left by the one
    // before. Those release lines are dropped here because only the presses matter.
    for (const auto& line : log)
        if (line.find(" down ") != std::string::npos) downs.push_back(line);
    EXPECT_EQ(downs, (std::vector<std::string>{"a down 15 25 1", "a down 16 25 1", "a down 16 25 1",
                                               "a down 16 25 9"}));
}

TEST_F(Routing, AMouseDownInsideAnotherMouseCallChangesNothing) {
    bool inner = true;
    // The nested press runs while the editor is still inside a's handler. It has to be refused
    // without reaching b; otherwise focus and capture would change underneath the outer press,
    // which still has to finish with a.
    a->onDown = [&] { inner = Down(kB); };
    Down(kA);
    EXPECT_FALSE(inner);
    EXPECT_EQ(log, (std::vector<std::string>{"a down 15 25 1"}));
    EXPECT_EQ(editor.GetFocusPane(), a);
    EXPECT_EQ(editor.GetCapturePane(), a);
    EXPECT_FALSE(editor.IsInEvent());
}

TEST_F(Routing, ALeftOverCaptureIsReleasedWithTheNewPoint) {
    Down(kA);
    // No Up comes before this press, so the editor itself has to give a its release. It must do so
    // before b sees the press, so that two panes never hold the mouse together.
    Down(kB);
    EXPECT_EQ(log[1], "a up 75 25 1");  // (175, 75) in a's system
    EXPECT_EQ(log[2], "b down 75 25 1");
    EXPECT_EQ(editor.GetCapturePane(), b);
}

TEST_F(Routing, ADeclinedMoveReleasesTheCapture) {
    Down(kA);
    // The point lies over b, yet a takes the move because it holds the capture. Once a declines a
    // move, the capture ends without any release of the button.
    EXPECT_TRUE(Move(kB));
    a->takeMove = false;
    EXPECT_FALSE(Move(kB));
    EXPECT_EQ(editor.GetCapturePane(), nullptr);
}

TEST_F(Routing, ADragExitsTheHoverPaneAtTheNextIdle) {
    Idle(kA);
    EXPECT_EQ(editor.GetHoverPane(), a);
    Down(kA);
    Idle(kB);
    EXPECT_EQ(editor.GetHoverPane(), nullptr);
    // While a still holds the mouse, b is not entered, however many idle steps pass over it. It is
    // entered only after the release, which is why "b enter" follows "a up" in the log.
    Idle(kB);
    Up(kB);
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a down 15 25 1", "a exit", "a up 75 25 0", "b enter"}));
    EXPECT_EQ(editor.GetHoverPane(), b);
}

TEST_F(Routing, ALeftClickElsewhereCommitsAModalPaneOtherClicksCancel) {
    a->takeModal = true;
    // Declining the press keeps b from capturing the mouse, so no extra release line appears at
    // the start of the next round. The press is still logged.
    b->takeDown = false;
    // Advances by 1000 before each press, past the double-click limit of 500, so the expected
    // button numbers never carry the extra 8.
    uint32_t time = 1000;
    for (int32_t buttons : {kZButtonLeft, kZButtonRight, kZButtonMiddle}) {
        log.clear();
        Down(kA, kZButtonLeft, time += 1000);
        ASSERT_EQ(editor.GetModalPane(), a);
        EXPECT_EQ(log, (std::vector<std::string>{"a modal 15 25"}));  // never OnMouseDown
        Down(kB, buttons, time += 1000);
        EXPECT_EQ(editor.GetModalPane(), nullptr);
        // The accepted modal click held the mouse: released first, then ended.
        EXPECT_EQ(log, (std::vector<std::string>{"a modal 15 25", "a up 75 25 " + std::to_string(buttons),
                                                 buttons == kZButtonLeft ? "a modalend commit" : "a modalend cancel",
                                                 "b down 75 25 " + std::to_string(buttons)}));
    }
}

TEST_F(Routing, FocusChangesAndParameterChangesCancelAModalPane) {
    a->takeModal = true;
    Down(kA);
    editor.OnFocusOut();
    Down(kA, kZButtonLeft, 9000);
    editor.OnFocusIn();
    Down(kA, kZButtonLeft, 20000);
    // The third way is deferred: changing a parameter leaves the pane modal, and the next idle
    // step ends it. The two focus changes before it need no idle step, and each needs a new press
    // to make a modal again.
    editor.SetParameterValue(1, 0.5f);
    ASSERT_EQ(editor.GetModalPane(), a);
    Idle({0, 0});
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    int cancels = 0;
    for (const auto& line : log) cancels += line == "a modalend cancel";
    EXPECT_EQ(cancels, 3);
}

TEST_F(Routing, WheelAndKeysGoToModalThenHoverAndFocus) {
    Idle(kB);
    b->takeWheel = true;
    // Idle made b the hover pane but gave it no focus. Taking the wheel does, and the key calls
    // below depend on that.
    EXPECT_TRUE(editor.OnMouseWheel(&event, kB, 2, 0));
    EXPECT_EQ(editor.GetFocusPane(), b);  // a hover pane that takes the wheel gets the keys
    b->takeKeys = true;
    EXPECT_TRUE(editor.OnKeyDown(&event, 0, 0, kZKeyUp, 0));
    EXPECT_TRUE(editor.OnKeyRepeat(&event, 0, 0, kZKeyUp, 0));
    // The editor's OnKeyCommand reaches the pane as a key release, the "b keyup 16" line in the
    // log.
    EXPECT_TRUE(editor.OnKeyCommand(&event, 0, 0, kZKeyUp, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"b enter", "b wheel 2", "b keydown 16", "b keyrepeat 16", "b keyup 16"}));
    // The focus stays on b, but a key it declines must be reported as unhandled to the caller.
    b->takeKeys = false;
    EXPECT_FALSE(editor.OnKeyDown(&event, 0, 0, kZKeyDown, 0));
}

// The wheel turns the pane under it, with no idle step since the mouse came there: the
// hover moves to that pane first, also away from a pane hovered before.
TEST_F(Routing, TheWheelGoesToThePaneUnderItWithoutAnIdleStep) {
    a->takeWheel = true;
    b->takeWheel = true;
    EXPECT_TRUE(editor.OnMouseWheel(&event, kB, 1, 0));
    Idle(kA);
    EXPECT_TRUE(editor.OnMouseWheel(&event, kB, -1, 10));
    EXPECT_FALSE(editor.OnMouseWheel(&event, {20, 20}, 1, 20));  // over no pane
    EXPECT_EQ(log, (std::vector<std::string>{"b enter", "b wheel 1", "b exit", "a enter", "a exit", "b enter",
                                             "b wheel -1", "b exit"}));
    EXPECT_EQ(editor.GetHoverPane(), nullptr);
    // Losing the hover does not cost b the keyboard: the focus stays where the last accepted wheel
    // turn put it.
    EXPECT_EQ(editor.GetFocusPane(), b);
}

// While a pane holds the mouse or the input, the wheel does not move the hover.
TEST_F(Routing, TheWheelLeavesTheHoverAloneWhileAPaneIsCapturedOrModal) {
    b->takeWheel = true;
    Idle(kA);
    Down(kA);
    // b would accept the wheel, but a holds the mouse, so the turn reaches no taker and b is not
    // entered.
    EXPECT_FALSE(editor.OnMouseWheel(&event, kB, 1, 0));
    EXPECT_EQ(editor.GetHoverPane(), a);
    Up(kA);
    a->takeModal = true;
    Down(kA, kZButtonLeft, 5000);
    Up(kA, 5050);  // the release ends the capture; a stays modal
    ASSERT_EQ(editor.GetModalPane(), a);
    ASSERT_EQ(editor.GetCapturePane(), nullptr);
    // Cleared so that the count at the end covers only the wheel turn made while a is modal
    // without holding the capture.
    log.clear();
    EXPECT_FALSE(editor.OnMouseWheel(&event, kB, 1, 5100));
    EXPECT_EQ(editor.GetHoverPane(), a);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b enter"), 0);
}

// ---- pane lifetime ----

TEST_F(Routing, DeletingAPaneClearsEveryRoleItHeld) {
    // Must come before SetName, because naming a pane is what creates the tooltip and its window.
    ZHeadlessTooltipWindow::Install();
    a->SetName("a");
    a->takeModal = true;
    Idle(kA);  // hover and tooltip
    Down(kA);  // modal and focus
    ASSERT_EQ(editor.GetModalPane(), a);
    ASSERT_EQ(editor.GetTooltip()->GetCurrentPane(), a);
    editor.RemovePane(a, true);
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    EXPECT_EQ(editor.GetHoverPane(), nullptr);
    EXPECT_EQ(editor.GetFocusPane(), nullptr);
    EXPECT_EQ(editor.GetTooltip()->GetCurrentPane(), nullptr);
    // The pane is gone by now, so the list may only compare the address here.
    EXPECT_FALSE(editor.GetPaneList().Contains(a));
    ZHeadlessTooltipWindow::Reset();
}

TEST_F(Routing, RemovingWithoutDeletingClearsRolesAndKeepsThePaneInItsView) {
    Idle(kA);
    Down(kA);
    // With false the pane object lives on, but the editor must drop it from its roles all the
    // same. The press gave it the capture and the idle step the hover.
    editor.RemovePane(a, false);
    EXPECT_EQ(editor.GetCapturePane(), nullptr);
    EXPECT_EQ(editor.GetHoverPane(), nullptr);
    EXPECT_NE(a->GetParent(), nullptr);
    delete a;  // no longer the editor's
}

TEST_F(Routing, APaneDeletedWhileCapturedAndHoveredLeavesLaterCallsClean) {
    Idle(kA);
    Down(kA);
    Idle(kA);
    delete a;  // straight delete, not through the editor
    EXPECT_EQ(editor.GetCapturePane(), nullptr);
    // Each following call would reach the deleted pane by a different road if one reference had
    // survived: the capture for moves, the hover for the wheel, the focus for keys, the view for
    // drawing and the pane list for Close.
    EXPECT_FALSE(Move(kA));
    Up(kA);
    Idle(kA);
    EXPECT_FALSE(editor.OnMouseWheel(&event, kA, 1, 0));
    EXPECT_FALSE(editor.OnKeyDown(&event, 0, 0, kZKeyUp, 0));
    Screen screen(400, 200);
    editor.DrawAll(&screen.canvas, 0);
    editor.Close();
    // One line in the log means that Close did not delete the pane a second time.
    EXPECT_EQ(std::count(log.begin(), log.end(), "a deleted"), 1);
}

TEST_F(Routing, APaneThatDeletesItselfWhileTakingTheClickIsNotCaptured) {
    // The pane disappears while the editor is still inside its handler. The editor has to notice
    // this before it stores capture or focus, as both would otherwise point at freed memory.
    a->onDown = [&] { delete a; };
    EXPECT_FALSE(Down(kA));
    EXPECT_EQ(editor.GetCapturePane(), nullptr);
    EXPECT_EQ(editor.GetFocusPane(), nullptr);
}

TEST_F(Routing, AModalPaneThatDeletesItselfAsItEndsLeavesTheClickClean) {
    a->takeModal = true;
    a->onModalEnd = [&] { delete a; };
    Down(kA);
    ASSERT_EQ(editor.GetModalPane(), a);
    // The press lies outside a, so it ends the modal state first. Although a deletes itself during
    // that call, the same press must still go on to b.
    Down(kB, kZButtonLeft, 5000);  // commits a, which goes away
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "a deleted"), 1);
    EXPECT_EQ(log.back(), "b down 75 25 1");
}

TEST_F(EditorTest, CloseDeletesPanesLastAddedFirstAndRootLast) {
    editor.build = [this](TestEditor& e) {
        auto* view = new ZView(&e, {0, 0, 50, 50});
        e.AddView(view);
        e.AddPaneToView(view, new ProbePane(&e, {0, 0, 5, 5}, "first", &log));
        e.AddPaneToView(view, new ProbePane(&e, {0, 0, 5, 5}, "second", &log));
    };
    Open();
    // The root view, the added view and the two probes make four: views are kept in the same list
    // as other panes.
    EXPECT_EQ(editor.GetPaneList().Count(), 4);
    editor.Close();
    EXPECT_EQ(log, (std::vector<std::string>{"second deleted", "first deleted"}));
    EXPECT_EQ(editor.GetPaneList().Count(), 0);
    EXPECT_EQ(editor.GetRootView(), nullptr);
}

// ---- size and drawing ----

TEST_F(EditorTest, TheRootViewFitsItsChildren) {
    editor.build = [](TestEditor& e) {
        e.AddPaneToView(e.GetRootView(), new ZPane(&e));
        // Index 0 is the root view, so the pane just added is at 1. It gets its rectangle after
        // being added, the second pane before; the fit has to take in both.
        e.GetPaneList().GetAt(1)->SetRect({10, 10, 50, 30});
        auto* second = new ZPane(&e);
        second->SetRect({40, 0, 80, 20});
        e.AddPaneToView(e.GetRootView(), second);
    };
    Open();
    int32_t w = 0, h = 0;
    editor.GetSize(w, h);
    // The size reaches from the origin to the farthest edges: 80 is the right edge of the second
    // pane and 30 the bottom of the first. The empty 10 pixels left of the first pane are not cut
    // off.
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 30);
    editor.SetSize(120, 90);
    EXPECT_EQ(editor.GetRootView()->GetRect(), (ZRect{0, 0, 120, 90}));
    // The single entry belongs to SetSize. Fitting the root view while opening sends no resize
    // request to the wrapper.
    ASSERT_EQ(wrapper.resizes.size(), 1u);
    EXPECT_EQ(wrapper.resizes[0], (std::pair<int32_t, int32_t>{120, 90}));
}

class ModalDrawing : public EditorTest {
protected:
    void SetUp() override {
        editor.build = [this](TestEditor& e) {
            back = new ProbePane(&e, {0, 0, 200, 100}, "back", nullptr);
            // A probe paints a different colour onscreen and offscreen, so a pixel tells which
            // drawing produced it. The back pane uses blue for both; the modal pane keeps its
            // defaults, red onscreen and yellow offscreen.
            back->onscreenColor = back->offscreenColor = kBlue;
            e.AddPaneToView(e.GetRootView(), back);
            auto* group = new ZView(&e, {10, 10, 200, 100});
            e.AddView(group);
            modal = new ProbePane(&e, {40, 10, 90, 50}, "modal", nullptr);  // editor {50, 20, 100, 60}
            modal->takeModal = true;
            e.AddPaneToView(group, modal);
        };
        Open();
        // The point lies inside the modal pane's editor rectangle. This press is what makes the
        // pane modal, so the drawing tests start in that state.
        Down({60, 30});
        ASSERT_EQ(editor.GetModalPane(), modal);
    }
    static constexpr ZColor kBlue = {0, 0, 255};
    ProbePane* back = nullptr;
    ProbePane* modal = nullptr;
};

TEST_F(ModalDrawing, TheModalPanesPixelsSurviveTheTreesRedraw) {
    Screen screen(200, 100);
    // No pane paints green, so a pixel that the drawing missed stays recognisable.
    screen.imp.Fill({0, 255, 0, 255});
    editor.DrawAll(&screen.canvas, 0);
    // The modal pane drew itself onscreen (red); the tree's image of it (yellow) never
    // reaches the window, the tree's image around it does.
    for (ZPoint p : {ZPoint{50, 20}, ZPoint{99, 59}, ZPoint{75, 40}}) EXPECT_TRUE(Is(screen.At(p.x, p.y), {255, 0, 0})) << P(p);
    // The first four points lie just outside the edges of {50, 20, 100, 60}. Right and bottom are
    // exclusive, so 99 and 59 still belong to the pane while 100 and 60 do not.
    for (ZPoint p : {ZPoint{49, 40}, ZPoint{100, 40}, ZPoint{75, 19}, ZPoint{75, 60}, ZPoint{0, 0}, ZPoint{199, 99}})
        EXPECT_TRUE(Is(screen.At(p.x, p.y), kBlue)) << P(p);
}

TEST_F(ModalDrawing, NothingRedrawnCopiesNoBands) {
    Screen screen(200, 100);
    // Brings the tree up to date, so the Draw below has nothing to repaint. The green fill in
    // between then shows which pixels that call writes: the modal pane's own and not the corner.
    editor.DrawAll(&screen.canvas, 0);
    screen.imp.Fill({0, 255, 0, 255});
    screen.imp.ClearLog();
    editor.Draw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_TRUE(Is(screen.At(0, 0), {0, 255, 0}));
    EXPECT_TRUE(Is(screen.At(75, 40), {255, 0, 0}));
}

TEST_F(ModalDrawing, OnAnOffscreenCanvasTheModalPanePaintsOverTheTree) {
    Screen screen(200, 100);
    ZOffscreenCanvas target(&screen.canvas, {0, 0, 200, 100});
    editor.DrawAll(&target, 0);
    // The drawing went to the offscreen target, so it is copied to the screen before pixels can be
    // read. The modal pane shows yellow because it drew with its offscreen colour.
    screen.canvas.CopyCanvas(&target, {0, 0, 200, 100}, {0, 0});
    EXPECT_TRUE(Is(screen.At(75, 40), {255, 255, 0}));
    EXPECT_TRUE(Is(screen.At(20, 80), kBlue));
}

TEST_F(EditorTest, NeedsRedrawFollowsDirtyPanes) {
    ProbePane* pane = nullptr;
    editor.build = [&](TestEditor& e) {
        pane = new ProbePane(&e, {0, 0, 10, 10}, "p", nullptr);
        e.AddPaneToView(e.GetRootView(), pane);
    };
    Open();
    EXPECT_TRUE(editor.NeedsRedraw());
    Screen screen(20, 20);
    // The update rectangle is empty, yet the dirty pane is still handled and its flag cleared.
    editor.Draw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_FALSE(editor.NeedsRedraw());
    pane->SetDirty(true);
    EXPECT_TRUE(editor.NeedsRedraw());
    // The pane is still dirty from the line above. Hiding it is enough to end the need for a
    // redraw, so dirty panes count only while visible.
    pane->Hide();
    EXPECT_FALSE(editor.NeedsRedraw());
}

// ---- bitmaps ----

TEST_F(EditorTest, BitmapsAreCachedByNameAndFailuresAreNot) {
    wrapper.RegisterBitmap("dot", 1, 1, {1, 2, 3, 255});
    wrapper.failBitmaps = {"missing"};
    Open();
    ZBitmap* first = editor.GetBitmap("dot");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(editor.GetBitmap("dot"), first);
    EXPECT_EQ(editor.GetBitmap("missing"), nullptr);
    EXPECT_EQ(editor.GetBitmap("missing"), nullptr);
    // The second request for "dot" came from the cache, so the wrapper saw it once. The missing
    // one was asked for twice and reported twice, so a bitmap that turns up later can still be
    // found.
    EXPECT_EQ(wrapper.bitmapRequests, (std::vector<std::string>{"dot", "missing", "missing"}));
    EXPECT_EQ(asserts.reports.size(), 2u);
    EXPECT_EQ(editor.GetBitmapList().Count(), 1);
    // Close empties the cache, so pointers obtained from GetBitmap must not be used beyond this
    // point.
    editor.Close();
    EXPECT_EQ(editor.GetBitmapList().Count(), 0);
}

// ---- tooltip ----

class Tooltip : public Routing {
protected:
    void SetUp() override {
        // Installed before the base SetUp opens the editor and before a test names a pane, so a
        // tooltip made at any later moment gets the headless window.
        ZHeadlessTooltipWindow::Install();
        wrapper.parentWindow = &parent;
        Routing::SetUp();
    }
    void TearDown() override { ZHeadlessTooltipWindow::Reset(); }
    // Only its address is used, as a parent window to compare with; the value does not matter.
    int parent = 0;
};

TEST_F(Tooltip, NoNamedPaneNoTooltipWindow) {
    Idle(kA);
    Idle(kB);
    EXPECT_EQ(editor.GetTooltip(), nullptr);
    EXPECT_TRUE(ZHeadlessTooltipWindow::Windows().empty());
}

TEST_F(Tooltip, TheToolFollowsTheHoveredPaneInEditorCoordinates) {
    a->SetName("Gain");
    b->SetName("H\xC3\xB6he");  // UTF-8 passes through unchanged
    // Two panes were named, but they share one window. It was created by the naming, before any
    // hover.
    ASSERT_EQ(ZHeadlessTooltipWindow::Windows().size(), 1u);
    const auto& window = *ZHeadlessTooltipWindow::Windows()[0];
    EXPECT_EQ(window.parent, &parent);
    EXPECT_EQ(window.log, (std::vector<std::string>{"add This is a tooltip"}));
    Idle(kA);
    // {10, 20, 60, 40} in a view at (100, 50): {110, 70, 160, 90}.
    EXPECT_EQ(window.toolRect, (ZRect{110, 70, 160, 90}));
    EXPECT_EQ(window.text, "Gain");
    Idle(kB);
    // On the change of panes, "pop" comes before the new rectangle and text, so the old tip is
    // closed first. The first hover has no "pop" because no tip was in use.
    EXPECT_EQ(window.log, (std::vector<std::string>{"add This is a tooltip", "rect 110 70 160 90", "text Gain", "pop",
                                                    "rect 170 70 220 90", "text H\xC3\xB6he"}));
    editor.Close();
    EXPECT_FALSE(window.destroyed);  // the tooltip outlives Close
}

TEST(TooltipAlone, AFailedToolLeavesNoWindowAndCallsQuiet) {
    // The argument makes adding the tool fail. The window is then destroyed again, but the tooltip
    // object stays and has to accept calls without a window.
    ZHeadlessTooltipWindow::Install(true);
    ZHeadlessEditorWrapper wrapper;
    {
        TestEditor editor(&wrapper);
        editor.CreateTooltip();
        ASSERT_NE(editor.GetTooltip(), nullptr);
        EXPECT_EQ(editor.GetTooltip()->GetWindow(), nullptr);
        EXPECT_TRUE(ZHeadlessTooltipWindow::Windows()[0]->destroyed);
        // Declared after the editor, so it is destroyed first, while the editor it belongs to
        // still exists.
        ZPane pane(&editor);
        editor.ShowTooltip(&pane);
        EXPECT_EQ(editor.GetTooltip()->GetCurrentPane(), &pane);
        editor.HideTooltip();
    }
    // Runs after the inner scope, so the editor and its tooltip are destroyed while the headless
    // windows are still installed.
    ZHeadlessTooltipWindow::Reset();
}

}  // namespace
