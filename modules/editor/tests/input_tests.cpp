// Qt input to framework events: buttons, modifiers, keys, wheel steps, Ctrl-click reset,
// double-click time, auto-repeat, and drags kept alive by the timer and ended by focus loss.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWheelEvent>

#include <memory>

#include "module_test_support.h"
#include "xhclient/elements.h"

namespace module_test {
namespace {

using xh::client::FxRevTime;

class Input : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        editor = std::make_unique<SpyEditor>();
        editor->setMemoryApi(memory.p);
        editor->setChannel(0);
        editor->show();
        editor->spy()->calls.clear();
    }
    void TearDown() override {
        editor.reset();
        ModuleTest::TearDown();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(at), QPointF(editor->mapToGlobal(at)), button, buttons, modifiers);
        QApplication::sendEvent(editor.get(), &e);
    }
    QStringList calls(const QString& prefix) const {
        return editor->spy()->calls.filter(QRegularExpression(QLatin1Char('^') + prefix));
    }
    std::unique_ptr<SpyEditor> editor;
};

TEST(Translation, ButtonsModifiersAndKeys) {
    EXPECT_EQ(DgmEditor::frameworkButtons(Qt::LeftButton), 1);
    EXPECT_EQ(DgmEditor::frameworkButtons(Qt::MiddleButton), 2);
    EXPECT_EQ(DgmEditor::frameworkButtons(Qt::RightButton), 4);
    EXPECT_EQ(DgmEditor::frameworkButtons(Qt::LeftButton | Qt::RightButton), 5);
    EXPECT_EQ(DgmEditor::frameworkModifiers(Qt::ShiftModifier), 1);
    EXPECT_EQ(DgmEditor::frameworkModifiers(Qt::ControlModifier), 2);
    EXPECT_EQ(DgmEditor::frameworkModifiers(Qt::AltModifier), 4);
    EXPECT_EQ(DgmEditor::frameworkModifiers(Qt::MetaModifier), 8);
    EXPECT_EQ(DgmEditor::frameworkModifiers(Qt::KeypadModifier | Qt::ShiftModifier), 1);

    const struct {
        int qt;
        int32_t code;
    } keys[] = {{Qt::Key_Backspace, 1}, {Qt::Key_Delete, 3},  {Qt::Key_End, 4},      {Qt::Key_Enter, 5},
                {Qt::Key_Escape, 6},    {Qt::Key_Help, 7},    {Qt::Key_Home, 8},     {Qt::Key_Insert, 9},
                {Qt::Key_PageDown, 10}, {Qt::Key_PageUp, 11}, {Qt::Key_Return, 12},  {Qt::Key_Space, 13},
                {Qt::Key_Tab, 14},      {Qt::Key_Left, 15},   {Qt::Key_Up, 16},      {Qt::Key_Right, 17},
                {Qt::Key_Down, 18},     {Qt::Key_0, 19},      {Qt::Key_9, 28},       {Qt::Key_Equal, 29},
                {Qt::Key_Plus, 30},     {Qt::Key_Minus, 31},  {Qt::Key_Asterisk, 32}, {Qt::Key_Slash, 33},
                {Qt::Key_Period, 34},   {Qt::Key_Comma, 35},  {Qt::Key_F1, 36},      {Qt::Key_F12, 47},
                {Qt::Key_F13, 48},      {Qt::Key_F16, 51},    {Qt::Key_A, 0},        {Qt::Key_F17, 0}};
    for (const auto& k : keys) EXPECT_EQ(DgmEditor::frameworkKey(k.qt), k.code) << k.qt;
}

TEST(Translation, WheelStepsTruncateTowardZeroAndHorizontalIsNegated) {
    const struct {
        int delta;
        bool horizontal;
        int32_t steps;
    } cases[] = {{60, false, 0}, {-60, false, 0}, {119, false, 0}, {120, false, 1},
                 {-240, false, -2}, {359, false, 2}, {120, true, -1}, {-360, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(DgmEditor::wheelSteps(c.delta, c.horizontal), c.steps) << c.delta << " " << c.horizontal;
}

TEST_F(Input, WheelOfSixtyGivesNoStepAndTakesFocusOnlyWhenHandled) {
    QWheelEvent half(QPointF(10, 10), QPointF(editor->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 60),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor.get(), &half);
    EXPECT_EQ(calls("wheel"), QStringList{"wheel 0"});
    EXPECT_TRUE(half.isAccepted());

    editor->spy()->wheelHandled = false;
    QWheelEvent full(QPointF(10, 10), QPointF(editor->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor.get(), &full);
    EXPECT_EQ(calls("wheel").last(), "wheel -2");
    EXPECT_FALSE(full.isAccepted());
}

TEST_F(Input, PressCarriesButtonsModifiersAndDoubleClickTimeZero) {
    // The clock has moved on, so a press carries a time above 0.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 5) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    mouse(QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton, Qt::ShiftModifier);
    mouse(QEvent::MouseButtonDblClick, {30, 40}, Qt::LeftButton, Qt::LeftButton);
    const QStringList downs = calls("down");
    ASSERT_EQ(downs.size(), 2);
    EXPECT_TRUE(downs[0].startsWith("down 30 40 4 1 ")) << downs[0].toStdString();
    EXPECT_NE(downs[0], "down 30 40 4 1 0");
    EXPECT_EQ(downs[1], "down 30 40 1 0 0");
    EXPECT_EQ(calls("up"), QStringList{"up 30 40 0 1"});
    // Dials turn in a circle and sliders jump, from every press on.
    EXPECT_EQ(editor->spy()->knobMode, 0);
    EXPECT_EQ(editor->spy()->sliderMode, 1);
}

TEST_F(Input, CtrlClickResetsAMappedControlToTheDeviceDefault) {
    int32_t initial = 0, isSigned = 0;
    ASSERT_EQ(memory->GetInitialValue(FxRevTime, 0, &initial, &isSigned), S_OK);
    memory->SetValue(FxRevTime, 0, initial + 7, 0, 0, false);
    editor->spy()->pane->SetTag(kSpyLevel);
    hwlink_test::ClearLog(memory.p);

    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(calls("down").isEmpty());
    ASSERT_EQ(Writes(memory.p).size(), 1u);
    EXPECT_EQ(Writes(memory.p)[0], "SetValue " + std::to_string(FxRevTime) + " 0 " + std::to_string(initial) + " 0 1");
    EXPECT_FLOAT_EQ(Plain(editor.get(), kSpyLevel), float(initial));
    mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);

    // The right button, and a control without element, are clicks like any other.
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
    editor->spy()->pane->SetTag(kSpyTrim);
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(calls("down").size(), 2);
    EXPECT_EQ(Writes(memory.p).size(), 1u);
}

TEST_F(Input, AutoRepeatedKeyGivesOneCommandOnTheFinalRelease) {
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(editor.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), i < 2);
        QApplication::sendEvent(editor.get(), &release);
    }
    EXPECT_EQ(calls("key").size(), 3);
    EXPECT_EQ(calls("command"), QStringList{"command 16 0"});
}

TEST_F(Input, DragGoesOnThroughTheTimerAndEndsWithTheFocus) {
    mouse(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    editor->spy()->calls.clear();
    // The pointer rests: the idle timer moves the drag on, then idles.
    ASSERT_TRUE(waitFor([&] { return !calls("move").isEmpty(); }));
    const QStringList timed = editor->spy()->calls;
    const qsizetype move = timed.indexOf(calls("move").first());
    ASSERT_LT(move + 1, timed.size());
    EXPECT_EQ(timed[move + 1], "idle");

    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(editor.get(), &out);
    ASSERT_FALSE(calls("up").isEmpty());
    EXPECT_TRUE(calls("up").last().endsWith(" 0 0")) << calls("up").last().toStdString();
    EXPECT_FALSE(editor->spy()->capturing);
    // No drag left: the timer only idles.
    editor->spy()->calls.clear();
    ASSERT_TRUE(waitFor([&] { return calls("idle").size() >= 3; }));
    EXPECT_TRUE(calls("move").isEmpty());
}

}  // namespace
}  // namespace module_test
