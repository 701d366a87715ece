// Events, pop-up menus and edit fields: the event back end's answers and cursor handling, a
// matrix menu chosen from, dismissed and shown with nothing to choose, and edit fields that
// commit on Return and on leaving and discard on Escape.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "controls/zmatrixmenu.h"
#include "controls/ztextedit.h"
#include "support.h"
#include "xhmodules/zferveventimp.h"
#include "xhmodules/zfervtexteditimp.h"

namespace backend_test {
namespace {

using Kestrafin::Module::FervEventImpOf;
using Kestrafin::Module::ZFervEventImp;
using Kestrafin::Module::ZFervTextEditImp;

// An event back end over a system cursor of its own.
class ScriptedCursorEvent : public ZFervEventImp {
public:
    using ZFervEventImp::ZFervEventImp;
    // In global coordinates. A test sets it to place the pointer without touching the real one.
    QPoint cursor;
    // Every move asked of the system, in order, so an empty list proves that the pointer was left
    // alone.
    std::vector<QPoint> moves;

protected:
    QPoint systemCursorPosition() const override { return cursor; }
    // Follows the move as a real pointer would. A second request for the same place then finds the
    // pointer already there.
    void moveSystemCursor(const QPoint& inGlobal) override {
        moves.push_back(inGlobal);
        cursor = inGlobal;
    }
};

class Events : public BackendTest {};

TEST_F(Events, AnEventAnswersWhatTheWidgetGaveIt) {
    QWidget widget;
    widget.resize(100, 50);
    QElapsedTimer clock;
    ZFervEventImp stopped(&widget, &clock, 7, 9, kZButtonLeft | kZButtonRight, kZModifierShift);
    ZPoint p;
    stopped.GetMousePosition(p);
    EXPECT_EQ(p, (ZPoint{7, 9}));
    EXPECT_EQ(stopped.GetMouseButtons(), kZButtonLeft | kZButtonRight);
    EXPECT_EQ(stopped.GetModifiers(), kZModifierShift);
    EXPECT_EQ(stopped.GetTime(), 0u);  // a clock that never started
    EXPECT_EQ(stopped.GetDoubleClickTime(), 250u);
    EXPECT_EQ(stopped.hostWidget(), &widget);
    // The event was built before this start and still sees the clock run: it refers to the
    // caller's clock, which therefore has to outlive it.
    clock.start();
    // Reading the clock before and after GetTime brackets the answer, so the check holds however
    // slow the machine is.
    const uint32_t before = uint32_t(clock.elapsed());
    const uint32_t time = stopped.GetTime();
    EXPECT_GE(time, before);
    EXPECT_LE(time, uint32_t(clock.elapsed()));
    QTest::qSleep(20);
    EXPECT_GE(stopped.GetTime(), 20u);

    // The event only refers to its back end, here an object on the stack. FervEventImpOf leads
    // back to that same object and answers null for a null event.
    ZEvent event(&stopped);
    EXPECT_EQ(FervEventImpOf(&event), &stopped);
    EXPECT_EQ(FervEventImpOf(nullptr), nullptr);
}

TEST_F(Events, CursorsOfTheWidget) {
    // A child: a window keeps a cursor of its own when it is unset.
    QWidget window;
    QWidget widget(&window);
    ZFervEventImp imp(&widget, nullptr, 0, 0, 0, 0);
    const struct {
        std::function<void()> call;
        // Whether the widget has a cursor of its own after the call. ShowCursor removes it, so the
        // shape in its row is not compared; an unknown number such as 7 falls back to the arrow.
        bool set;
        Qt::CursorShape shape;
    } cases[] = {
        {[&] { imp.SetCursor(kZCursorHand); }, true, Qt::PointingHandCursor},
        {[&] { imp.SetCursor(kZCursorDefault); }, true, Qt::ArrowCursor},
        {[&] { imp.SetCursor(7); }, true, Qt::ArrowCursor},
        {[&] { imp.HideCursor(); }, true, Qt::BlankCursor},
        {[&] { imp.SetDefaultCursor(); }, true, Qt::ArrowCursor},
        {[&] { imp.ShowCursor(); }, false, Qt::ArrowCursor},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Starts each case from a cursor that none of them expects, so the result comes from this
        // call and not from the one before.
        widget.setCursor(Qt::WaitCursor);
        cases[i].call();
        EXPECT_EQ(widget.testAttribute(Qt::WA_SetCursor), cases[i].set);
        if (cases[i].set) {
            EXPECT_EQ(widget.cursor().shape(), cases[i].shape);
        }
    }
    // Without a widget nothing happens.
    ZFervEventImp none(nullptr, nullptr, 3, 4, 0, 0);
    none.SetCursor(kZCursorHand);
    none.SetMousePosition({1, 1});
    ZPoint p;
    // With no widget to map the system cursor into, the answer is the position the event was made
    // with.
    none.GetCursorPosition(p);
    EXPECT_EQ(p, (ZPoint{3, 4}));
}

TEST_F(Events, MovingThePointerWhereItIsLeavesTheSystemCursorAlone) {
    QWidget widget;
    widget.move(200, 100);
    widget.resize(60, 40);
    widget.show();
    ScriptedCursorEvent imp(&widget, nullptr, 0, 0, 0, 0);
    // The pointer is already at the widget's (10, 12), so asking for that place must not cause a
    // move. The comparison has to allow for the widget's place on the screen.
    imp.cursor = widget.mapToGlobal(QPoint(10, 12));
    imp.SetMousePosition({10, 12});
    EXPECT_TRUE(imp.moves.empty());
    imp.SetMousePosition({30, 5});
    ASSERT_EQ(imp.moves.size(), 1u);
    EXPECT_EQ(imp.moves[0], widget.mapToGlobal(QPoint(30, 5)));
    imp.SetMousePosition({30, 5});
    EXPECT_EQ(imp.moves.size(), 1u);

    // The pointer position, and whether it is inside the widget, edges included.
    const struct {
        QPoint at;
        bool inside;
    } cases[] = {{{0, 0}, true}, {{59, 39}, true}, {{60, 10}, false}, {{10, 40}, false}, {{-1, 0}, false}};
    for (const auto& c : cases) {
        imp.cursor = widget.mapToGlobal(c.at);
        // Stores the opposite of the expected answer first. GetCursorPosition then has to work it
        // out anew from the cursor: at 60 x 40 pixels, (59, 39) is the last point inside.
        imp.SetMouseInside(!c.inside);
        ZPoint p;
        imp.GetCursorPosition(p);
        EXPECT_EQ(p, (ZPoint{c.at.x(), c.at.y()}));
        EXPECT_EQ(imp.IsMouseInside(), c.inside) << c.at.x() << "," << c.at.y();
    }
    // The system cursor itself.
    ZFervEventImp real(&widget, nullptr, 0, 0, 0, 0);
    // Unlike the scripted cursor above, this moves the actual pointer of the platform the test
    // runs on.
    real.SetMousePosition({20, 21});
    EXPECT_EQ(QCursor::pos(), widget.mapToGlobal(QPoint(20, 21)));
    ZPoint p;
    real.GetCursorPosition(p);
    EXPECT_EQ(p, (ZPoint{20, 21}));
    EXPECT_TRUE(real.IsMouseInside());
}

// The hide and show events a widget receives.
class ShowWatch : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so a watch on the stack may
    // end before its widget.
    explicit ShowWatch(QWidget* w) { w->installEventFilter(this); }
    QList<QEvent::Type> events;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Show) events << e->type();
        // False lets the event go on to the widget; the watch only records.
        return false;
    }
};

// An editor widget on the fake device memory, shown and active.
class EditorInput : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // memory and the widget unchecked.
        ASSERT_TRUE(memory);
        widget = std::make_unique<EditorWidget>(memory.p);
        widget->show();
        widget->activateWindow();
        // Key input and focus changes depend on an active window, and activation may take the
        // window system some time.
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
        // Drops whatever opening the editor logged, so DeviceWrites shows only what the test
        // itself causes.
        hwlink_test::ClearLog(memory.p);
    }
    void TearDown() override {
        // The widget goes before the base class cleans up and while the device memory it works on
        // still exists.
        widget.reset();
        BackendTest::TearDown();
    }
    ZMatrixMenuImp* MenuImp() { return widget->editor()->menu->GetMatrixMenuImp(); }
    ZFervTextEditImp* FieldImp() {
        return dynamic_cast<ZFervTextEditImp*>(widget->editor()->field->GetTextEditImp());
    }

    // Presses on the menu control; `act` runs on the open pop-up. Once the pop-up has ended,
    // the editor widget has been hidden and shown again.
    void PopUp(const std::function<void(QMenu*)>& act) {
        bool ran = false;
        ShowWatch watch(widget.get());
        // Has to be queued before the press, because the press does not return while the pop-up is
        // open: the timer fires inside the menu's own event loop. For the same reason `act` must
        // end the pop-up.
        QTimer::singleShot(0, [&] {
            ran = true;
            // Forgets earlier events, so the Hide and Show expected below are those that follow
            // the opening of the menu.
            watch.events.clear();
            // Null when no pop-up is open, which is why each `act` checks its argument first.
            act(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        });
        const QPoint at = Centre(EditorLayout().menu);
        Press(widget.get(), at);
        Release(widget.get(), at);
        // Without this, a menu that never opened would skip every check inside `act` unnoticed.
        EXPECT_TRUE(ran);
        EXPECT_EQ(watch.events, (QList<QEvent::Type>{QEvent::Hide, QEvent::Show}));
    }

    // Double-clicks the text field open and types into it.
    QLineEdit* OpenField(const char* typed) {
        // Sends the order Qt itself uses for a double click: press, release, double-click,
        // release.
        const QPoint at = Centre(EditorLayout().field);
        Press(widget.get(), at);
        Release(widget.get(), at);
        DoubleClick(widget.get(), at);
        Release(widget.get(), at);
        ZFervTextEditImp* imp = FieldImp();
        // Any failure to open becomes a null result, which the tests check before they go on.
        if (!imp || !imp->lineEdit() || !imp->IsOpen()) return nullptr;
        // The text of a field just opened is selected, so the typed characters replace it instead
        // of being added. A null `typed` leaves the text as it is.
        if (typed) QTest::keyClicks(imp->lineEdit(), QString::fromLatin1(typed));
        return imp->lineEdit();
    }

    // Declared before the widget and so destroyed after it, as the widget uses this memory until
    // its end.
    hwlink_test::MemoryRef memory = hwlink_test::NewMemory();
    std::unique_ptr<EditorWidget> widget;
};

// The log line for one write to the kMode element: channel 0, then the value.
std::string TypeWrite(int value) {
    return "SetValue " + std::to_string(ElementOf(kMode)) + " 0 " + std::to_string(value) + " 0 1";
}

TEST_F(EditorInput, AChosenMenuItemBecomesTheValue) {
    ASSERT_EQ(MenuImp()->GetItemCount(), 3);
    // Disabling the middle item shows that the state reaches the Qt action and that the items keep
    // their indices: Plate remains number 2.
    MenuImp()->SetItemEnabled(1, false);
    QStringList texts;
    std::vector<bool> checked, enabled;
    PopUp([&](QMenu* menu) {
        // A failed ASSERT in here leaves only the lambda; the checks after PopUp run all the same.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->parentWidget(), widget.get());
        for (QAction* a : menu->actions()) {
            texts << a->text();
            EXPECT_TRUE(a->isCheckable());
            checked.push_back(a->isChecked());
            enabled.push_back(a->isEnabled());
        }
        // Placement 2: under the control's left edge.
        const ZRect r = EditorLayout().menu;
        EXPECT_EQ(menu->pos(), widget->mapToGlobal(QPoint(r.left, r.bottom)));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(2)).center());
    });
    EXPECT_EQ(texts, (QStringList{"Hall", "Room", "Plate"}));
    EXPECT_EQ(checked, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(MenuImp()->GetSelectedIndex(), 2);
    // The comparison covers the whole list, so a second write of the same value would fail as
    // well.
    EXPECT_EQ(DeviceWrites(memory.p), std::vector<std::string>{TypeWrite(2)});
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(QApplication::activePopupWidget() == nullptr);
}

TEST_F(EditorInput, ADismissedMenuChangesNothing) {
    PopUp([&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    EXPECT_EQ(MenuImp()->GetSelectedIndex(), 0);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
    EXPECT_TRUE(widget->isVisible());
}

TEST_F(EditorInput, AMenuWithEveryItemDisabledOpensAndCanOnlyBeDismissed) {
    MenuImp()->SetAllItemsEnabled(false);
    bool shown = false, stillOpen = false;
    PopUp([&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        shown = menu->isVisible();
        ASSERT_EQ(menu->actions().size(), 3);
        for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled());
        // Tries the mouse first and then the keyboard. Neither may choose a disabled item or close
        // the menu, and `stillOpen` is read only after both.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(1)).center());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        stillOpen = menu->isVisible();
        // Nothing can be chosen, so the test has to close the menu itself; otherwise the press in
        // PopUp would not return.
        menu->close();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(MenuImp()->GetSelectedIndex(), 0);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
}

TEST_F(EditorInput, AMenuWithoutAQtWidgetOpensNothing) {
    ZFervEventImp imp(nullptr, nullptr, 0, 0, 0, 0);
    ZEvent event(&imp);
    // Called directly and not through PopUp, with nothing queued to close a menu: it has to refuse
    // at once, both for an event without a widget and for no event.
    EXPECT_FALSE(MenuImp()->Popup(&event, {0, 0}));
    EXPECT_FALSE(MenuImp()->Popup(nullptr, {0, 0}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(MenuImp()->GetSelectedIndex(), 0);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
}

TEST_F(EditorInput, AFieldOpensOverItsControlWithTheValue) {
    // The parameter runs from 0 to 1, so 42 of 127 is passed as a fraction, while GetValueText
    // below takes the plain 42.
    widget->wrapper().EditParameter(kLevel, 42.0f / 127);
    widget->drawEditor();  // the idle step brings the controls up to date
    hwlink_test::ClearLog(memory.p);
    QLineEdit* field = OpenField(nullptr);
    ASSERT_NE(field, nullptr);
    const ZRect r = EditorLayout().field;
    EXPECT_EQ(field->parentWidget(), widget.get());
    // A QRect made from two points includes both corners, so a control from 10 to 50 gives a field
    // covering columns 8 to 52.
    EXPECT_EQ(field->geometry(), QRect(QPoint(r.left - 2, r.top), QPoint(r.right + 2, r.bottom)));
    ZRect rect;
    FieldImp()->GetRect(rect);
    // A ZRect excludes its right and bottom, so the same area ends one further on: 53 for that
    // control, hence + 3 and + 1.
    EXPECT_EQ(rect, (ZRect{r.left - 2, r.top, r.right + 3, r.bottom + 1}));
    // The storage's text of the value.
    char text[256] = {};
    widget->storage()->GetValueText(kLevel, 42.0f, text, 255);
    EXPECT_EQ(field->text(), QString::fromLatin1(text));
    EXPECT_FALSE(field->text().isEmpty());
    EXPECT_EQ(field->selectedText(), field->text());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(field->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(field->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(field->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(field->font().pixelSize(), 11);
    EXPECT_EQ(field->cursor().shape(), Qt::IBeamCursor);
    // All three groups are set, so that the field does not change colour when the window is
    // inactive or the field disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(field->palette().color(g, field->foregroundRole()), QColor(0, 0, 0));
        EXPECT_EQ(field->palette().color(g, field->backgroundRole()), QColor(255, 255, 255));
    }
    // While the field is open it is the editor's modal pane; each way of closing it below must
    // clear that again.
    EXPECT_EQ(widget->editor()->GetModalPane(), widget->editor()->field);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
}

TEST_F(EditorInput, ReturnCommitsTheTypedValue) {
    QLineEdit* field = OpenField("100");
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Return);
    // Exactly one write: hiding the field also takes its focus away, and that must not commit the
    // value a second time.
    EXPECT_EQ(DeviceWrites(memory.p), std::vector<std::string>{"SetValue 53 0 100 0 1"});
    EXPECT_FALSE(FieldImp()->IsOpen());
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(field->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
    char text[8];
    // The length does not count the terminator, so 7 is the most that a buffer of 8 can take.
    FieldImp()->GetText(text, 7);
    EXPECT_STREQ(text, "100");
}

TEST_F(EditorInput, LeavingTheFieldCommitsTheTypedValue) {
    // Clicking elsewhere in the editor.
    QLineEdit* field = OpenField("90");
    ASSERT_NE(field, nullptr);
    Press(widget.get(), {600, 150});
    Release(widget.get(), {600, 150});
    EXPECT_EQ(DeviceWrites(memory.p), std::vector<std::string>{"SetValue 53 0 90 0 1"});
    EXPECT_FALSE(FieldImp()->IsOpen());
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);

    // The keyboard focus going elsewhere.
    hwlink_test::ClearLog(memory.p);
    // A second opening after a commit. The log was cleared, so it holds only the write of this
    // round.
    field = OpenField("77");
    ASSERT_NE(field, nullptr);
    // No mouse is involved here: the loss of focus alone has to commit.
    widget->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(DeviceWrites(memory.p), std::vector<std::string>{"SetValue 53 0 77 0 1"});
    EXPECT_FALSE(FieldImp()->IsOpen());
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
}

TEST_F(EditorInput, EscapeDiscardsTheTypedValue) {
    QLineEdit* field = OpenField("55");
    ASSERT_NE(field, nullptr);
    char before[8];
    // Read after typing, and still the text from before it: the typed characters stay in the line
    // edit until a commit. The comparison with the reopened field below relies on this.
    FieldImp()->GetText(before, 7);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
    EXPECT_FALSE(FieldImp()->IsOpen());
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
    char after[8];
    FieldImp()->GetText(after, 7);
    EXPECT_STREQ(after, before);
    // Opened again, it shows the value, not what was typed.
    field = OpenField(nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QString::fromLatin1(before));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
}

// The device changing the value while the user types: the editor cancels the edit.
TEST_F(EditorInput, AFieldCancelledByTheEditorKeepsItsText) {
    QLineEdit* field = OpenField(nullptr);
    ASSERT_NE(field, nullptr);
    char before[16];
    FieldImp()->GetText(before, 15);
    QTest::keyClicks(field, QStringLiteral("66"));
    // Arrives as if from the device. It is the editor's next idle step, drawEditor, that brings it
    // to the controls and ends the edit.
    widget->onDeviceValue(ElementOf(kLevel), 30);
    widget->drawEditor();
    EXPECT_FALSE(FieldImp()->IsOpen());
    EXPECT_EQ(widget->editor()->GetModalPane(), nullptr);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
    char after[16];
    FieldImp()->GetText(after, 15);
    // Neither the typed 66 nor the new 30 ends up in the field's own text.
    EXPECT_STREQ(after, before);
}

TEST_F(EditorInput, AFieldClosedWithTheEditorLeavesNothingBehind) {
    QLineEdit* field = OpenField("12");
    ASSERT_NE(field, nullptr);
    // A QPointer turns null when its object is destroyed, so the check below never touches a dead
    // field.
    QPointer<QLineEdit> watch(field);
    widget->wrapper().setEditor(nullptr);
    // Qt carries out a deleteLater from an event loop, and none is running here, so the pending
    // deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
}

class FieldText : public BackendTest {};

TEST_F(FieldText, TextIsCutToTheGivenLength) {
    ZFervTextEditImp imp;
    imp.SetText("12345");
    char buffer[8];
    // The filler shows how far GetText writes.
    std::memset(buffer, 'x', sizeof buffer);
    imp.GetText(buffer, 4);
    // Four characters and a terminator at index 4, with index 5 untouched. The explicit length of
    // 6 is needed because the literal contains a zero byte.
    EXPECT_EQ(std::string(buffer, 6), std::string("1234\0x", 6));
    // Length 0 still writes the terminator, whereas the negative length below writes nothing at
    // all.
    imp.GetText(buffer, 0);
    EXPECT_EQ(buffer[0], 0);
    imp.GetText(buffer, 7);
    EXPECT_STREQ(buffer, "12345");
    std::memset(buffer, 'x', sizeof buffer);
    imp.GetText(buffer, -1);
    imp.GetText(nullptr, 4);
    EXPECT_EQ(buffer[0], 'x');

    const std::string longText(300, 'a');
    imp.SetText(longText.c_str());
    char all[300];
    imp.GetText(all, 299);
    // The call leaves room for 299 characters, so the limit of 255 comes from the field and not
    // from the buffer.
    EXPECT_EQ(std::strlen(all), 255u);
    imp.SetText(nullptr);
    imp.GetText(all, 299);
    EXPECT_STREQ(all, "");

    // Closed before it was ever opened.
    ZRect rect{1, 2, 3, 4};
    // Starts from a filled rect to show that GetRect empties it, instead of leaving it alone, when
    // there is no field.
    imp.GetRect(rect);
    EXPECT_EQ(rect, ZRect{});
    EXPECT_FALSE(imp.IsOpen());
    EXPECT_FALSE(imp.Close(true));
    EXPECT_FALSE(imp.OnKeyDown(nullptr, 0, 0, kZKeyEscape, 0));
    ZFervEventImp none(nullptr, nullptr, 0, 0, 0, 0);
    ZEvent event(&none);
    // Without a host widget there is nothing to put the line edit in, so opening is refused.
    EXPECT_FALSE(imp.Open(&event, {0, 0}, kZButtonLeft, 0, 0));
}

}  // namespace
}  // namespace backend_test
