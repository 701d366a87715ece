// The device-bound controls on the real device memory object: binding, writes, echoes and the
// user gestures of knob, value field, buttons, pop-up selector and notification control.
#include <QFontMetrics>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "buttons.h"
#include "cdial.h"
#include "custom_line_edit.h"
#include "fader_controller.h"
#include "menu_box.h"
#include "notification_controller.h"
#include "popup_menu_box.h"
#include "setup_data.h"
#include "support.h"
#include "text_slider.h"
#include "xhclient/elements.h"
#include "xhplat/com.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

// Element numbers and initial values of the device memory map.

class Controls : public ::testing::Test {
protected:
    // Tests parent their controls to this window and bind them to the recording memory, which
    // lists each write a control makes. The window is shown because the gestures and grabs work on
    // its children.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        takeWarnings();
    }
    void TearDown() override {
        // Destroying the window destroys the controls in it. The checks come after that and one
        // more pass, so that an observer or reference still counted belongs to a control that did
        // not clean up.
        window.reset();
        pass();
        EXPECT_EQ(memory.observers, 0) << "a control left its observer registered";
        EXPECT_EQ(memory.refs(), 0) << "a control kept its reference";
        EXPECT_EQ(warnings(), "");
    }
    // Members are destroyed in reverse order, so the memory outlives the window and the controls
    // bound to it.
    RecordingMemory memory;
    std::unique_ptr<QWidget> window;
    QTemporaryDir dir;
};

TEST_F(Controls, BindingShowsTheDeviceTextAfterOnePassAndUnbindsCleanly) {
    auto* label = new LabelController(window.get(), QRect(0, 0, 60, 16));
    label->bind(xh::client::ChHpfFreq, 1, &memory);
    // Binding does not deliver the value inside the call. It arrives as an event, so tests that
    // read a control after bind() need a pass first.
    EXPECT_EQ(label->text(), QString()) << "shown inside bind";
    pass();
    char16_t* text = nullptr;
    // The expected text is asked from the service rather than spelled out, so the test holds
    // whatever wording the service has for value 2. The caller owns the returned text and frees
    // it.
    ASSERT_EQ(memory.GetValueText(xh::client::ChHpfFreq, 1, 2, &text), S_OK);
    EXPECT_EQ(label->text(), fromServiceText(text));
    EXPECT_EQ(label->value(), 2);
    xhplat::TaskMemFree(text);
    EXPECT_TRUE(memory.writes().empty()) << "binding writes nothing";

    // Re-binding moves the one observer; a null interface unbinds and drops the reference.
    label->bind(xh::client::ChHpfFreq, 2, &memory);
    // Still one observer and one reference: bind() gives up the old pair before or while it takes
    // the new one, and does not add to it.
    EXPECT_EQ(memory.observers, 1);
    EXPECT_EQ(memory.refs(), 1);
    label->bind(xh::client::ChHpfFreq, 2, nullptr);
    EXPECT_EQ(memory.observers, 0);
    EXPECT_EQ(memory.refs(), 0);
    // The change is for the very element and channel the label was last bound to, so an observer
    // left in place would show 4.
    memory.deviceChange(xh::client::ChHpfFreq, 2, 4);
    pass();
    EXPECT_EQ(label->value(), 2) << "an unbound control ignores value events";
    // Null pointers can be passed here because an unbound control answers false without storing a
    // range.
    EXPECT_FALSE(label->valueRange(nullptr, nullptr));
}

TEST_F(Controls, RangeAndInitialValueComeFromTheElement) {
    auto* field = new TextSliderController(window.get(), QRect(0, 0, 40, 12));
    field->bind(xh::client::ChSendMixBus1Level, 0, &memory);
    int lo = -1, hi = -1, initial = -1;
    EXPECT_TRUE(field->valueRange(&lo, &hi));
    EXPECT_TRUE(field->initialValue(&initial));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 127);
    EXPECT_EQ(initial, 103);
    xh::client::IXHQuorvel* held = field->memory();
    EXPECT_EQ(held, &memory);
    // One reference is the control's own, the other belongs to whoever called memory(). It has to
    // be released, or TearDown() would count it as left behind.
    EXPECT_EQ(memory.refs(), 2);
    held->Release();
}

// A knob on the send level of channel 1, which starts at 103.
class Knob : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        control = new DialController(window.get(), QRect(10, 10, 40, 40),
                                     writeGrid(dir, "knob.png", 1, 4, 40, 40));
        // The range is widened before binding: with the default of 0 to 99, the initial 103 would
        // be shown at the end instead of at its own place.
        control->dial()->setRange(0, 127);
        control->dial()->setNSubImages(4);
        control->bind(xh::client::ChSendMixBus1Level, 1, &memory);
        pass();
        // Drops what was recorded during setup, so each test sees the writes of its own gestures
        // alone.
        memory.clear();
    }
    DialController* control = nullptr;
};

TEST_F(Knob, WritesOncePerDistinctValueAndIgnoresItsEcho) {
    ASSERT_EQ(control->dial()->value(), 103);
    QSignalSpy emitted(control, &DialController::valueChanged);
    control->dial()->setValue(50);
    // The repeated value is no change to the dial and so leads to no second write.
    control->dial()->setValue(50);
    pass();  // the write's own notification comes back
    control->dial()->setValue(51);
    pass();
    // Two writes for three calls and one echo. An echo treated as a user's turn would have added a
    // third entry.
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 50}, {xh::client::ChSendMixBus1Level, 1, 51}}));
    ASSERT_EQ(emitted.count(), 2);
    EXPECT_EQ(emitted[0][0].toInt(), 50);

    // A device change moves the knob and neither writes nor emits.
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 90);
    pass();
    EXPECT_EQ(control->dial()->value(), 90);
    EXPECT_EQ(control->value(), 90);
    EXPECT_EQ(memory.writes().size(), 2u);
    EXPECT_EQ(emitted.count(), 2);
}

TEST_F(Knob, ControlPressResetsToTheInitialValue) {
    // Stays in scope to the end of the test, so both presses below are Control-presses.
    Modifiers control_(Qt::ControlModifier);
    QSignalSpy emitted(control, &DialController::valueChanged);
    // At the initial value (103) the reset writes nothing.
    press(control->dial(), QPoint(20, 20));
    EXPECT_TRUE(memory.writes().empty());
    EXPECT_EQ(emitted.count(), 0);
    // The press was used up by the reset, which found the value already there.
    EXPECT_EQ(control->dial()->value(), 103) << "no drag started";

    // Moves the knob away from 103, so that the same press now has something to reset and to
    // write.
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 7);
    pass();
    press(control->dial(), QPoint(20, 20));
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 103}}));
    EXPECT_EQ(emitted.count(), 1);
    EXPECT_EQ(control->dial()->value(), 103);
}

// A knob whose range is narrower than the element's: the device's value is shown at the end of
// the knob's range and is never written back, however often it comes.
TEST_F(Controls, KnobShowsAValueBeyondItsRangeAtTheEndAndNeverWritesIt) {
    auto* knob = new DialController(window.get(), QRect(10, 10, 40, 40),
                                    writeGrid(dir, "knob.png", 1, 4, 40, 40));
    // Four frames over 0 to 99, so the end of the range shows frame 3, the last.
    knob->dial()->setNSubImages(4);  // the default range, 0 to 99
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 120);
    QSignalSpy emitted(knob, &DialController::valueChanged);
    knob->bind(xh::client::ChSendMixBus1Level, 1, &memory);
    pass();
    EXPECT_EQ(knob->dial()->value(), 99);
    EXPECT_EQ(knob->dial()->frameIndex(), 3);
    EXPECT_EQ(knob->dial()->currentPixmap().toImage().pixelColor(20, 20), cellColour(0, 3));
    // The control and its dial disagree on purpose: the control keeps the device's 120, the dial
    // shows the nearest value it can, 99. Taking the dial's value for the control's would lose
    // what the device holds.
    EXPECT_EQ(knob->value(), 120);
    EXPECT_TRUE(memory.writes().empty());
    EXPECT_EQ(emitted.count(), 0);
    EXPECT_EQ(memory.read(xh::client::ChSendMixBus1Level, 1), 120);

    // The same value again, then one inside the range: shown, still nothing written.
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 121);
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 120);
    pass();
    EXPECT_TRUE(memory.writes().empty());
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 40);
    pass();
    EXPECT_EQ(knob->dial()->value(), 40);
    EXPECT_TRUE(memory.writes().empty());
    EXPECT_EQ(emitted.count(), 0);

    // The user's own turn to the end writes the end.
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 120);
    pass();
    // The dial already stands at 99, so asking for 99 would be no turn at all; 98 is the nearest
    // value that counts as one. It is written as the dial gives it.
    knob->dial()->setValue(98);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 98}}));
    EXPECT_EQ(emitted.count(), 1);

    // A Control-press writes the initial value (103) once; the knob shows it at its end.
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 40);
    pass();
    memory.clear();
    {
        Modifiers control_(Qt::ControlModifier);
        press(knob->dial(), QPoint(20, 20));
    }
    pass();
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 103}}));
    // The reset writes the full 103 although the dial stops at 99: the limit applies to the
    // picture, not to the value sent.
    EXPECT_EQ(knob->dial()->value(), 99);
    EXPECT_EQ(knob->dial()->frameIndex(), 3);
    EXPECT_EQ(knob->value(), 103);
    EXPECT_EQ(memory.read(xh::client::ChSendMixBus1Level, 1), 103);
    EXPECT_EQ(emitted.count(), 2);
}

// While the device is absent or taken by another program, a gesture on any control writes
// nothing, not even the fader link, and the control shows the stored value again.
TEST_F(Controls, WithTheDeviceAwayNoGestureWritesAndControlsShowTheStoredValue) {
    auto* knob = new DialController(window.get(), QRect(0, 0, 40, 40),
                                    writeGrid(dir, "knob.png", 1, 4, 40, 40));
    knob->dial()->setRange(0, 127);
    auto* fader = new FaderController(window.get(), QRect(50, 0, 20, 163),
                                      writeGrid(dir, "fader.png", 1, 1, 20, 30));
    auto* field = new TextSliderController(window.get(), QRect(80, 0, 46, 12));
    auto* toggle = new SimpleToggleButtonController(window.get(), QPoint(80, 20),
                                                    writeGrid(dir, "s.png", 2, 2, 20, 10), true);
    // The link is off on channels 0 and 2, so a gesture on the field or the fader has a link write
    // to make besides the level. Channel 1 keeps its link as it was.
    memory.deviceChange(xh::client::ChFaderLinkOnf, 2, 0);
    memory.deviceChange(xh::client::ChFaderLinkOnf, 0, 0);
    knob->bind(xh::client::ChSendMixBus1Level, 1, &memory);
    fader->bind(xh::client::ChSendMixBus1Level, 2, &memory);
    field->bind(xh::client::ChSendMixBus1Level, 0, &memory);
    toggle->bind(xh::client::HaP48VOnf, 1, &memory);
    pass();
    memory.clear();

    // One gesture for each control, used unchanged in both device states, so that a difference in
    // the writes comes from the connection alone.
    auto gestures = [&] {
        knob->dial()->setValue(50);
        key(fader, Qt::Key_Up);
        key(field, Qt::Key_Up);
        press(toggle, QPoint(5, 5));
        release(toggle, QPoint(5, 5));
        pass();
    };
    // Set after binding, so the controls already hold 103 and have to return to it instead of
    // showing the refused value.
    memory.connected = false;
    gestures();
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
    EXPECT_EQ(knob->dial()->value(), 103);
    EXPECT_EQ(knob->value(), 103);
    EXPECT_EQ(fader->value(), 103);
    EXPECT_EQ(field->value(), 103);
    EXPECT_FALSE(toggle->isChecked());
    // The store is read directly as well: a control showing 103 proves little if the refused value
    // had reached the memory.
    for (uint16_t ch : {0, 1, 2}) EXPECT_EQ(memory.read(xh::client::ChSendMixBus1Level, ch), 103) << ch;
    EXPECT_EQ(memory.read(xh::client::ChFaderLinkOnf, 0), 0);
    EXPECT_EQ(memory.read(xh::client::ChFaderLinkOnf, 2), 0);
    EXPECT_EQ(memory.read(xh::client::HaP48VOnf, 1), 0);

    // Back: the same gestures write again.
    memory.connected = true;
    gestures();
    // The order matters: each link write comes before the level it belongs to. The steps start
    // from 103 and give 104, which also shows that the refused gestures left no trace in the
    // controls.
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 50},
                                                   {xh::client::ChFaderLinkOnf, 2, 1},
                                                   {xh::client::ChSendMixBus1Level, 2, 104},
                                                   {xh::client::ChFaderLinkOnf, 0, 1},
                                                   {xh::client::ChSendMixBus1Level, 0, 104},
                                                   {xh::client::HaP48VOnf, 1, 1}}));

    // Run without the device, the controls edit the memory: there is no device to reach.
    memory.clear();
    memory.connected = false;
    // This setting tells the controls to work without a device, so the missing connection no
    // longer holds a write back.
    QSettings(QSettings::UserScope, QStringLiteral("Teskar"), QStringLiteral("XH Editor"))
        .setValue(QStringLiteral("useDriver"), 0);
    knob->dial()->setValue(60);
    // Settings outlast the process, so the key is removed right after the gesture; otherwise later
    // tests would run without the device too.
    QSettings(QSettings::UserScope, QStringLiteral("Teskar"), QStringLiteral("XH Editor"))
        .remove(QStringLiteral("useDriver"));
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 60}}));
}

TEST_F(Knob, ToolTipIsTheAccessibleName) {
    // Set on the outer control, yet the inner dial has to carry the name as well, because it is a
    // widget of its own to screen readers.
    control->setToolTip(QStringLiteral("Reverb Send"));
    EXPECT_EQ(control->accessibleName(), QStringLiteral("Reverb Send"));
    EXPECT_EQ(control->dial()->accessibleName(), QStringLiteral("Reverb Send"));
}

// A value field on the send level of channel 2, with the recorded writes cleared after binding.
class ValueField : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        field = new TextSliderController(window.get(), QRect(10, 10, 46, 12));
        field->bind(xh::client::ChSendMixBus1Level, 2, &memory);
        pass();
        memory.clear();
    }
    // Brings the field to a start value the way the device would, so neither a write nor
    // valueChanged comes from it. The pass is needed before the field knows the value.
    void at(int v) {
        memory.deviceChange(xh::client::ChSendMixBus1Level, 2, v);
        pass();
        memory.clear();
    }
    TextSliderController* field = nullptr;
};

TEST_F(ValueField, AtTheMaximumNoGestureEmits) {
    at(127);
    QSignalSpy emitted(field, &TextSliderController::valueChanged);
    key(field, Qt::Key_Up);
    key(field, Qt::Key_PageUp);
    press(field, QPoint(5, 6));
    // Six pixels up ask for 133, but the travel is clamped to 127 - 127 = 0, so the value does not
    // change.
    move(field, QPoint(5, 0));
    release(field, QPoint(5, 0));
    wheel(field, 120);
    EXPECT_EQ(emitted.count(), 0);
    EXPECT_TRUE(memory.writes().empty());
    EXPECT_EQ(field->value(), 127);
}

TEST_F(ValueField, KeysStepWithinTheRange) {
    at(5);
    key(field, Qt::Key_Up);       // 6
    key(field, Qt::Key_PageDown); // -4 clamps to 0
    key(field, Qt::Key_Down);     // stays 0: nothing
    key(field, Qt::Key_PageUp);   // 10
    // Four keys, three writes: the Down key at 0 is clamped to the value already held and dropped.
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 2, 6}, {xh::client::ChSendMixBus1Level, 2, 0},
                                                   {xh::client::ChSendMixBus1Level, 2, 10}}));
}

TEST_F(ValueField, DragsWithNoEndStopAndFineWithShift) {
    at(60);
    // The cursor is put on the press point first, because the field pins it there and measures the
    // next move from where it really is.
    QCursor::setPos(field->mapToGlobal(QPoint(5, 6)));
    {
        Modifiers shift(Qt::ShiftModifier);
        press(field, QPoint(5, 6));
        move(field, QPoint(5, -4));  // 10 px up x 0.25 = 2.5: +2
    }
    EXPECT_EQ(field->value(), 62);
    EXPECT_EQ(QCursor::pos(), field->mapToGlobal(QPoint(5, 6))) << "cursor pinned at the press";
    // Moves are counted from the press row 6, not from the last position, since the cursor was put
    // back. The half step left from the fine part is kept and adds to this one.
    move(field, QPoint(5, 1));  // 5 px up at full speed: 2.5 + 5 = 7.5 -> +7
    EXPECT_EQ(field->value(), 67);
    // 200 pixels down from a travel of 7.5 would be -192.5; it is held at -60, the way from the
    // start value to 0. That is why a single pixel up shows an effect next.
    move(field, QPoint(5, 206));  // far down: stops at the minimum
    EXPECT_EQ(field->value(), 0);
    move(field, QPoint(5, 5));  // one up from the clamped minimum
    EXPECT_EQ(field->value(), 1);
    release(field, QPoint(5, 5));
    EXPECT_EQ(field->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ValueField, WheelStepsAfterWholeNotches) {
    at(20);
    wheel(field, 40);
    wheel(field, 40);
    // 80 of the 120 units of a notch have come in so far, so nothing has moved.
    EXPECT_TRUE(memory.writes().empty());
    wheel(field, 40);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 2, 21}}));
    // The third part used up the whole remainder, so a full notch back gives exactly one step
    // down.
    wheel(field, -120);
    EXPECT_EQ(field->value(), 20);
}

TEST_F(ValueField, ControlClickSetsTheInitialValueAndControlShiftDrags) {
    at(30);
    {
        Modifiers control(Qt::ControlModifier);
        press(field, QPoint(5, 6));
    }
    // The send level turns the fader link on first when it is off; here it is on (initial 1).
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 2, 103}}));
    // No drag began with the Control-press, so this release has nothing to end and writes nothing.
    release(field, QPoint(5, 6));
    memory.clear();
    {
        Modifiers both(Qt::ControlModifier | Qt::ShiftModifier);
        press(field, QPoint(5, 6));
        // One pixel up gives a whole step. The fine factor needs Shift alone, so with Control held
        // too the drag runs at full speed: 103 + 1 = 104.
        move(field, QPoint(5, 5));
        release(field, QPoint(5, 5));
    }
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 2, 104}}));

    auto* unbound = new TextSliderController(window.get(), QRect(0, 30, 46, 12));
    Modifiers control(Qt::ControlModifier);
    // Without an element there is no initial value, so the press leaves the field as it is and
    // does not start a drag either.
    press(unbound, QPoint(5, 6));
    EXPECT_EQ(unbound->value(), 0);
}

TEST_F(ValueField, SendLevelSwitchesTheFaderLinkOnFirst) {
    memory.deviceChange(xh::client::ChFaderLinkOnf, 2, 0);
    key(field, Qt::Key_Up);
    // The link comes first in the list: the level has an effect once the link is on.
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChFaderLinkOnf, 2, 1}, {xh::client::ChSendMixBus1Level, 2, 104}}));
    memory.clear();
    key(field, Qt::Key_Up);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 2, 105}})) << "link already on";
}

TEST_F(ValueField, TypedTextGoesThroughTheServiceParser) {
    doubleClick(field, QPoint(5, 6));
    NS_XHUtilities::CustomLineEdit* editor = field->editor();
    ASSERT_NE(editor, nullptr);
    // Takes the field's default length. The whole text is selected, so typing replaces it.
    EXPECT_EQ(editor->maxLength(), 6);
    EXPECT_EQ(editor->selectedText(), field->displayText());
    const QString before = field->displayText();

    editor->setText(QStringLiteral("zz"));
    // The signal is emitted directly, as Return would do. The service cannot parse this text, so
    // text, value and memory stay as they were, yet the editor closes all the same.
    emit editor->editingFinished();
    pass();
    EXPECT_EQ(field->displayText(), before);
    EXPECT_EQ(field->value(), 103);
    EXPECT_TRUE(memory.writes().empty());
    EXPECT_EQ(field->editor(), nullptr);

    // A text the service parses: its own text for the value is shown and the value written.
    char16_t* text = nullptr;
    // Asks the service for its own text of 64 and types that back in, which makes the test
    // independent of how levels are worded.
    ASSERT_EQ(memory.GetValueText(xh::client::ChSendMixBus1Level, 2, 64, &text), S_OK);
    const QString sixtyFour = fromServiceText(text);
    xhplat::TaskMemFree(text);
    doubleClick(field, QPoint(5, 6));
    field->editor()->setText(sixtyFour);
    emit field->editor()->editingFinished();
    // Read without a pass: the slot sets value and text itself and does not wait for the echo.
    EXPECT_EQ(field->value(), 64);
    EXPECT_EQ(field->displayText(), sixtyFour);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 2, 64}}));
}

TEST_F(ValueField, UnboundFieldShowsItsOwnNumbers) {
    // Has no service to ask for a text, so it shows the plain number and steps within its own
    // default range of 0 to 127.
    auto* free = new TextSliderController(window.get(), QRect(0, 30, 46, 12));
    EXPECT_EQ(free->displayText(), QStringLiteral("0"));
    key(free, Qt::Key_PageUp);
    EXPECT_EQ(free->displayText(), QStringLiteral("10"));
    key(free, Qt::Key_PageDown);
    // Already at 0, so this key changes nothing and the value does not turn negative.
    key(free, Qt::Key_Down);
    EXPECT_EQ(free->value(), 0);
    EXPECT_TRUE(memory.writes().empty());
}

class Buttons : public Controls {
protected:
    // The number of rows is part of the file name, so strips of different heights do not overwrite
    // each other within a test.
    QString strip(int rows) { return writeGrid(dir, QStringLiteral("b%1.png").arg(rows), 1, rows, 20, 10); }
    // Samples one pixel well inside the 20 x 10 frame; its colour tells which frame of the strip
    // was drawn.
    QColor shown(QWidget* w) { return w->grab().toImage().pixelColor(5, 5); }
};

TEST_F(Buttons, ToggleDraggedOutEmitsOnlyReleased) {
    auto* toggle = new ToggleButtonController(window.get(), QPoint(0, 0), strip(4), true);
    EXPECT_EQ(toggle->size(), QSize(20, 10));
    toggle->bind(xh::client::HaP48VOnf, 0, &memory);
    pass();
    QSignalSpy toggled(toggle, &ToggleButtonController::toggled);
    QSignalSpy released(toggle, &ToggleButtonController::released);
    QSignalSpy left(toggle, &ToggleButtonController::leaved);
    press(toggle, QPoint(5, 5));
    EXPECT_EQ(shown(toggle), cellColour(0, 2)) << "pressed row";
    // Past the right edge of a button 20 wide. The press is given up here: leaved is emitted and
    // the picture falls back to row 0.
    move(toggle, QPoint(50, 5));
    EXPECT_EQ(shown(toggle), cellColour(0, 0)) << "pressed but outside";
    release(toggle, QPoint(50, 5));
    EXPECT_EQ(toggled.count(), 0);
    // The end of the press is still reported, so a listener that acts while the button is held
    // gets its end even when nothing was toggled.
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(left.count(), 1);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(memory.writes().empty());
}

TEST_F(Buttons, InvertedToggleWritesTheOppositeAndDeviceChangesStaySilent) {
    auto* toggle = new ToggleButtonController(window.get(), QPoint(0, 0), strip(3), false);
    // Set before binding, so the first value to arrive is already turned round.
    toggle->setInverted(true);
    toggle->bind(xh::client::ChFaderLinkOnf, 3, &memory);  // initial 1: an inverted toggle shows unchecked
    pass();
    EXPECT_FALSE(toggle->isChecked());
    QSignalSpy toggled(toggle, &ToggleButtonController::toggled);
    press(toggle, QPoint(5, 5));
    release(toggle, QPoint(5, 5));
    EXPECT_TRUE(toggle->isChecked());
    // Checked stands for 0 here: the opposite of what is shown goes to the device.
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChFaderLinkOnf, 3, 0}}));
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(shown(toggle), cellColour(0, 1)) << "checked row";

    memory.deviceChange(xh::client::ChFaderLinkOnf, 3, 1);
    pass();
    // The device's 1 turns into unchecked by the same rule, and toggled stays at one because it
    // tells of the user's changes.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggled.count(), 1);
    toggle->setEnabled(false);
    EXPECT_EQ(shown(toggle), cellColour(0, 0)) << "no disabled row: row 0";
}

TEST_F(Buttons, SimpleToggleFlipsOnPressAndDoubleClick) {
    auto* toggle = new SimpleToggleButtonController(window.get(), QPoint(0, 0),
                                                    writeGrid(dir, "s.png", 2, 2, 20, 10), true);
    EXPECT_EQ(toggle->size(), QSize(20, 10));
    toggle->bind(xh::client::HaP48VOnf, 1, &memory);
    pass();
    QSignalSpy toggled(toggle, &ToggleButtonController::toggled);
    QSignalSpy released(toggle, &ToggleButtonController::released);
    press(toggle, QPoint(5, 5));
    EXPECT_TRUE(toggle->isChecked());
    release(toggle, QPoint(5, 5));
    // Qt delivers the second press of a quick pair as a double-click. Without a flip on that
    // event, every other one of several fast clicks would be lost.
    doubleClick(toggle, QPoint(5, 5));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggled.count(), 2);
    // This kind acts on the press, so the release in between is not reported, unlike with the
    // plain toggle above.
    EXPECT_EQ(released.count(), 0);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::HaP48VOnf, 1, 1}, {xh::client::HaP48VOnf, 1, 0}}));
    toggle->setEnabled(false);
    // The grid has two columns, and the disabled state picks the second one while the row follows
    // the checked state.
    EXPECT_EQ(shown(toggle), cellColour(1, 0)) << "disabled column";
}

TEST_F(Buttons, PushButtonClicksOnlyWhenReleasedInside) {
    auto* button = new PushButtonController(window.get(), QPoint(0, 0), strip(4), true);
    // The signal has two forms with one name, one without an argument and one with the button, so
    // each spy must name the one it listens to.
    QSignalSpy clicked(button, qOverload<>(&PushButtonController::clicked));
    QSignalSpy clickedWith(button, qOverload<PushButtonController*>(&PushButtonController::clicked));
    press(button, QPoint(5, 5));
    EXPECT_EQ(shown(button), cellColour(0, 2));
    move(button, QPoint(50, 5));
    move(button, QPoint(5, 5));  // coming back does not press again
    release(button, QPoint(5, 5));
    // Leaving the button cancelled the press for good, so the release inside makes no click. A new
    // press is needed, as the next two lines show.
    EXPECT_EQ(clicked.count(), 0);
    press(button, QPoint(5, 5));
    release(button, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_EQ(clickedWith.count(), 1);
    button->setEnabled(false);
    EXPECT_EQ(shown(button), cellColour(0, 3));
}

TEST_F(Buttons, GroupKeepsOneButtonOn) {
    // A local object that goes at the end of the test, before the window deletes the buttons it
    // was given.
    ButtonGroup group;
    ToggleButtonController* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new ToggleButtonController(window.get(), QPoint(30 * i, 0), strip(3), false);
        group.addButton(b[i]);
    }
    // Adding a member again is ignored; a second entry would shift the indices the group reports.
    group.addButton(b[0]);
    EXPECT_EQ(group.buttons().size(), 3);
    group.setCurrentButton(0);
    EXPECT_TRUE(b[0]->isChecked());

    QSignalSpy changed(&group, &ButtonGroup::buttonChanged);
    QSignalSpy released(&group, &ButtonGroup::buttonReleased);
    press(b[0], QPoint(5, 5));
    release(b[0], QPoint(5, 5));
    EXPECT_TRUE(b[0]->isChecked()) << "the current button cannot be switched off";
    // The choice did not change, so buttonChanged stays silent, but the release is still counted
    // and shows up in the total of two below.
    EXPECT_EQ(changed.count(), 0);

    QSignalSpy oldToggled(b[0], &ToggleButtonController::toggled);
    press(b[2], QPoint(5, 5));
    release(b[2], QPoint(5, 5));
    EXPECT_FALSE(b[0]->isChecked());
    EXPECT_TRUE(b[2]->isChecked());
    // The group switches the old button off without its toggled signal, so a listener on that
    // button does not take it for a user's click.
    EXPECT_EQ(oldToggled.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 2);
    EXPECT_EQ(released.count(), 2);
    EXPECT_EQ(released[1][0].toInt(), 2);
    // An index past the last member leaves the choice alone instead of clearing it.
    group.setCurrentButton(7);  // not a member: nothing
    EXPECT_EQ(group.currentIndex(), 2);
}

TEST_F(Controls, LabelEditsOnlyItsOwnText) {
    auto* label = new LabelController(window.get(), QRect(0, 0, 80, 16));
    label->bind(xh::client::ChHpfFreq, 0, &memory);
    pass();
    const QString shown = label->text();
    doubleClick(label, QPoint(5, 5));
    // Editing is off until the owner turns it on, so the same double-click does nothing here and
    // opens the editor below.
    EXPECT_EQ(label->editor(), nullptr) << "not editable";

    label->editable = true;
    doubleClick(label, QPoint(5, 5));
    ASSERT_NE(label->editor(), nullptr);
    EXPECT_EQ(label->editor()->selectedText(), shown);
    EXPECT_EQ(label->editor()->maxLength(), 16);
    label->editor()->setText(QStringLiteral("Vocal"));
    emit label->editor()->editingFinished();
    EXPECT_EQ(label->text(), QStringLiteral("Vocal"));
    // The label hides its editor and keeps it, whereas the value field lets go of its own. Tests
    // must therefore ask for visibility here, not for null.
    EXPECT_FALSE(label->editor()->isVisible());
    // The new name stays in the label: a bound label shows the device's text but does not send
    // back what is typed.
    EXPECT_TRUE(memory.writes().empty());
}

TEST_F(Controls, LabelPicturesTakeTheEnabledFrame) {
    const QString path = writeGrid(dir, "label.png", 1, 2, 30, 8);
    auto* label = new LabelController(window.get(), QPoint(3, 4), path, true);
    EXPECT_EQ(label->geometry(), QRect(3, 4, 30, 8));
    // Enabled is the second frame and disabled the first, the reverse of the button strips, which
    // start with the normal state.
    EXPECT_EQ(label->grab().toImage().pixelColor(2, 2), cellColour(0, 1));
    label->setEnabled(false);
    EXPECT_EQ(label->grab().toImage().pixelColor(2, 2), cellColour(0, 0));
    auto* none = new LabelController(window.get(), QPoint(3, 4), QString(), true);
    EXPECT_TRUE(none->geometry().isEmpty());
}

class PopUp : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        // A control of 60 x 14 with rows 12 high and a gap of 2.
        box = new PopupMenuBoxController2(window.get(), QRect(10, 10, 60, 14), 12, 2);
    }
    PopupMenuBoxController2* box = nullptr;
};

TEST_F(PopUp, ItemsStackUnderEachOther) {
    box->addItem(QStringLiteral("Pre"));
    box->addItem(QStringLiteral("Post"), 1);
    // Top margin 1, then 12 high each with a gap of 2: 1..12, 15..26.
    EXPECT_EQ(box->items()[0].rect, QRect(0, 1, 60, 12));
    // The second row starts at 1 + 12 + 2 = 15.
    EXPECT_EQ(box->items()[1].rect, QRect(0, 15, 60, 12));
}

TEST_F(PopUp, SingleItemStaysShutWhenAskedTo) {
    box->bind(xh::client::GtrFxType, 0, &memory);
    box->addItem(QStringLiteral("Clean"));
    // With one row there is nothing to choose between, so a press leaves the pop-up shut. The
    // second row added below lifts the restriction.
    box->setOpenWithSingleItem(false);
    press(box, QPoint(5, 5));
    EXPECT_EQ(box->popup(), nullptr);
    box->addItem(QStringLiteral("Crunch"));
    press(box, QPoint(5, 5));
    ASSERT_NE(box->popup(), nullptr);
    EXPECT_EQ(box->popup()->items().size(), 2);
    // The pop-up begins on the control's last pixel row, 14 - 1 = 13.
    EXPECT_EQ(box->popup()->geometry().topLeft(), box->mapToGlobal(QPoint(0, 13)));
    box->popup()->close();
    pass();
    EXPECT_EQ(box->popup(), nullptr);
}

TEST_F(PopUp, ChoosingWritesTheIndexUnlessItIsCurrent) {
    for (const char* name : {"Clean", "Crunch", "Lead", "Drive"}) box->addItem(QString::fromLatin1(name));
    // The rows are in place before the value arrives, since the device's value is used as the row
    // index.
    box->bind(xh::client::GtrFxType, 0, &memory);
    pass();
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->displayText(), QStringLiteral("Clean"));
    QSignalSpy selected(box, &PopupMenuBoxController2::selected);
    // Choosing the current row is still reported through selected, which is why the count reaches
    // two below with a single write.
    box->slotItemSelected(0);
    EXPECT_TRUE(memory.writes().empty());
    box->slotItemSelected(2);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::GtrFxType, 0, 2}}));
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(box->displayText(), QStringLiteral("Lead"));
    memory.deviceChange(xh::client::GtrFxType, 0, 3);
    pass();
    EXPECT_EQ(box->displayText(), QStringLiteral("Drive"));
    // Still the one write from the choice of row 2; the device's own change is shown and not sent
    // back.
    EXPECT_EQ(memory.writes().size(), 1u);
}

// A row's text keeps 2 pixels inside the row on either side: a text as wide as the control
// (the strips' "Ch.Strip") widens the pop-up by 4, so no row is cut; shorter texts leave it as
// wide as the control.
TEST_F(PopUp, PopUpRowsShowTheirWholeText) {
    const QFontMetrics metrics(box->font());
    const QString longest = QStringLiteral("Ch.Strip");
    const int w = metrics.horizontalAdvance(longest);
    struct Case {
        const char* name;
        int controlWidth, popupWidth;
    };
    // At w the rows would have w - 4 left for their text and the pop-up must grow; at w + 4 it
    // fits exactly; at w + 10 there is room to spare and the control's width stands.
    const Case cases[] = {
        {"text as wide as the control", w, w + 4},
        {"text as wide as the rows' text", w + 4, w + 4},
        {"text narrower than the rows' text", w + 10, w + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* selector = new PopupMenuBoxController2(window.get(), QRect(10, 30, c.controlWidth, 14), 12, 2);
        selector->addItem(QStringLiteral("Lead"));
        selector->addItem(longest);
        press(selector, QPoint(5, 5));
        ASSERT_NE(selector->popup(), nullptr);
        EXPECT_EQ(selector->popup()->width(), c.popupWidth);
        // Checked for the short row too, because all rows share the width of the pop-up.
        for (const MenuBoxItem* row : selector->popup()->items()) EXPECT_GE(row->textRect.width(), w);
        selector->popup()->close();
        pass();
        // Removed before the next round, so that selectors of different widths do not lie on top
        // of each other in the window.
        delete selector;
    }
}

TEST_F(PopUp, PopUpNearTheScreenEdgeMovesBackOnScreen) {
    box->addItem(QStringLiteral("A"));
    box->addItem(QStringLiteral("B"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The control starts 10 inside the window, so its left edge is about 30 from the right end of
    // the screen and a pop-up of 60 cannot fit without moving.
    window->move(screen.right() - 40, screen.top());
    press(box, QPoint(5, 5));
    ASSERT_NE(box->popup(), nullptr);
    EXPECT_EQ(box->popup()->geometry().right(), screen.right());
    box->popup()->close();
}

TEST_F(PopUp, ControlsGoWithTheirOpenEditorsAndPopUps) {
    box->addItem(QStringLiteral("A"));
    box->addItem(QStringLiteral("B"));
    press(box, QPoint(5, 5));
    QPointer<MenuBox> popup = box->popup();
    ASSERT_FALSE(popup.isNull());
    auto* field = new TextSliderController(window.get(), QRect(0, 40, 46, 12));
    doubleClick(field, QPoint(5, 5));
    ASSERT_NE(field->editor(), nullptr);
    // Both controls go while a pop-up and an editor are still open. An editor that loses the focus
    // on the way finishes, and that must not reach a field being destroyed.
    delete box;
    delete field;
    pass();
    // The pop-up had until the pass to go; the QPointer turns null when it is deleted.
    EXPECT_TRUE(popup.isNull());
}

// Receives notifications with and without the value.
class Receiver : public QObject {
    Q_OBJECT
public:
    // Values are kept in order of arrival, so a test can tell the first delivery from later
    // changes.
    QList<uint32_t> values;
    int plain = 0;
public slots:
    // The parameter is spelled UINT32 because SLOT() connections compare signatures as text:
    // another name for the same type would not match.
    void withValue(UINT32 v) { values << v; }
    void without() { ++plain; }
};

TEST_F(Controls, NotificationControlConnectsByTheSlotsSignature) {
    Receiver receiver;
    // The same element and channel serve both controls, so one device change must reach both
    // slots, one with the value and one without.
    auto* valued = new NotificationController(window.get(), &memory, &receiver, xh::client::ChHpfFreq, 3,
                                              SLOT(withValue(UINT32)));
    auto* plain = new NotificationController(window.get(), &memory, &receiver, xh::client::ChHpfFreq, 3,
                                             SLOT(without()));
    EXPECT_TRUE(valued->isConnected());
    EXPECT_TRUE(plain->isConnected());
    // The control exists to pass changes on and has nothing to show, so it stays hidden in its
    // parent.
    EXPECT_FALSE(valued->isVisible());
    pass();
    // A receiver needs no separate first read: connecting delivers the value already held, after
    // one pass.
    EXPECT_EQ(receiver.values, QList<uint32_t>{2}) << "the current value first";
    EXPECT_EQ(receiver.plain, 1);
    memory.deviceChange(xh::client::ChHpfFreq, 3, 4);
    pass();
    EXPECT_EQ(receiver.values, (QList<uint32_t>{2, 4}));
    EXPECT_EQ(receiver.plain, 2);

    // Without a memory the control is still made, but it neither connects nor binds, and the
    // caller finds out by asking.
    auto* none = new NotificationController(window.get(), nullptr, &receiver, xh::client::ChHpfFreq, 3,
                                            SLOT(without()));
    EXPECT_FALSE(none->isConnected());
    EXPECT_FALSE(none->isBound());
}

TEST(AmpModelWatcher, AmpModelChangesReachTheSetupModel) {
    SetupData setup;
    // Declared after the setup and so destroyed before it, which keeps the setup alive for as long
    // as the owner exists.
    QWidget owner;
    ASSERT_NE(setup.memoryApi(), nullptr);
    QSignalSpy types(&setup, &SetupData::chFxTypeChanged);
    watchAmpModel(&owner, &setup);
    pass();
    EXPECT_EQ(types.count(), 0) << "no amp inserted anywhere";
    // Puts the amp into channel 1, which gives the following model change a channel to be reported
    // for. Before this, the watcher had nothing to tell.
    setup.memoryApi()->SetValue(xh::client::ChGtrFxInsPostPatch, 1, 1, 0, 0, false);
    setup.memoryApi()->SetValue(xh::client::GtrFxType, 0, 3, 0, 0, false);
    pass();
    // Two writes before a single pass, yet one signal. Its first argument is the channel with the
    // amp, its second the effect type, 4 for a stored model of 3.
    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(types[0][0].toInt(), 1);
    EXPECT_EQ(types[0][1].toInt(), 4) << "DRIVE is effect type 4";
}

}  // namespace

#include "controller_tests.moc"
