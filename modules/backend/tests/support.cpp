// Fixture implementations and the test program's entry: offscreen, warnings recorded.
#include "support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/zbutton.h"
#include "controls/zdial.h"
#include "controls/zmatrixmenu.h"
#include "controls/zpicture.h"
#include "controls/ztextedit.h"
#include "dsp/zeffect.h"
#include "gui/zevent.h"
#include "gui/zonscreencanvas.h"
#include "misc/zassert.h"
#include "old/zdisplayfunctions.h"
#include "quorvel/element_map.h"
#include "widget_test_program.h"
#include "xh/art/art.h"
#include "xhmodules/zferveventimp.h"

namespace backend_test {

namespace q = xh::quorvel;
using Kestrafin::Module::AddressTableEntry;
using Kestrafin::Module::TextTableEntry;
using Kestrafin::Module::ZFervEventImp;

namespace {

// The null ends the list. The three names match the range 0 to 2 of the fourth row below, so a
// plain value of 1 picks "Room".
const char* const kModeNames[] = {"Hall", "Room", "Plate", nullptr};
// Rows stand in the order of enum Parameter, because a parameter's index is its position here. A
// new parameter needs its row, its enum value and its entry in kValues at the same position.
const ZParameterTableEntry kParameters[kParameterCount] = {
    {kZParameterContinuous, 0, 127, 0, "Level", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    {kZParameterSwitch, 0, 1, 0, "Switch", "", &kDisplayInt16Linear, nullptr, 0, 0},
    {kZParameterContinuous, 0, 127, 0, "Trim", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    {kZParameterList, 0, 2, 0, "Mode", "", &kDisplayInt16Linear, kModeNames, 0, 0},
};
const float kValues[kParameterCount] = {10, 0, 20, 0};
const ZBankTableEntry kProgram[] = {{"Init", kValues}};

// kTrim has no row on purpose: it is the parameter the tests edit without a device element. The
// row with -2 ends the table, and -2 is also the index onDeviceValue takes to mean an element that
// is not mapped.
const AddressTableEntry kAddresses[] = {
    {kLevel, q::FxRevIniDly}, {kSwitch, q::FxRevBypass}, {kMode, q::FxRevType}, {-2, 0}};

const char* ArtPath(const char* name) {
    const xh::art::ImageInfo* info = xh::art::findImage(name);
    return info ? info->qtPath : "";
}

// The table is built on the first call, since its paths come from a lookup at run time, and being
// static it outlives every storage that is given it. The row of nulls ends it.
const TextTableEntry* Texts() {
    static const TextTableEntry texts[] = {{kBackName, ArtPath(kBackName)},
                                           {kKnobName, ArtPath(kKnobName)},
                                           {kLedName, ArtPath(kLedName)},
                                           {nullptr, nullptr}};
    return texts;
}

// The height of one frame, not of the whole strip; 0 for a name the art does not have.
int32_t FrameHeight(const char* name) {
    const xh::art::ImageInfo* info = xh::art::findImage(name);
    return info ? info->cellHeight() : 0;
}

int32_t Frames(const char* name) {
    const xh::art::ImageInfo* info = xh::art::findImage(name);
    return info ? info->frames : 0;
}

// Framework buttons: left 1, middle 2, right 4.
int32_t ButtonsOf(Qt::MouseButtons buttons) {
    // Each button is tested by itself, so combinations survive: left and right held together give
    // 1 | 4 = 5. Other Qt buttons are dropped.
    return ((buttons & Qt::LeftButton) ? kZButtonLeft : 0) | ((buttons & Qt::MiddleButton) ? kZButtonMiddle : 0) |
           ((buttons & Qt::RightButton) ? kZButtonRight : 0);
}

int32_t ModifiersOf(Qt::KeyboardModifiers modifiers) {
    // Qt keeps Shift, Control, Alt and Meta in bits 25 to 28, so the shift brings them down to 1,
    // 2, 4 and 8. Shift with Control gives 3. The mask cuts off the keypad flag in bit 29.
    return int32_t(modifiers.toInt() >> 25) & 0xF;
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // sendEvent delivers before it returns, so the event can live on the stack and a test can
    // check the outcome right after the call.
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Keeps the assertion as text and returns, so the test runs on and TearDown reports it.
void RecordAssert(const char* expression, const char* file, int32_t line) {
    std::string text = std::string(expression) + " at " + file + ":" + std::to_string(line);
    BackendTestAsserts().push_back(std::move(text));
}

}  // namespace

int ElementOf(Parameter parameter) {
    for (const AddressTableEntry& e : kAddresses)
        if (e.index == parameter) return e.address;
    return -1;
}

// ---- storage and editor ----

TestStorage::TestStorage() {
    setAddressMap(kAddresses);
    setTextTable(Texts());
}

// With roundPlain off the call skips the module storage and goes straight to the framework base,
// so 0.5 of the range 0 to 127 stays 63.5. The tests use this to see the rounding done on the way
// to the device.
float TestStorage::NormalizedToPlain(int32_t index, float normalized) {
    return roundPlain ? ZFervParameterStorage::NormalizedToPlain(index, normalized)
                      : ZParameterStorageBase::NormalizedToPlain(index, normalized);
}

const Layout& EditorLayout() {
    // The one source of these positions: BuildGui places the controls by it, and tests can aim
    // their mouse input at the same rects.
    static const Layout layout{{40, 40, 109, 114}, {150, 60, 172, 84}, {200, 60, 260, 76}, {300, 60, 360, 76}};
    return layout;
}

void TestEditor::BuildGui() {
    const Layout& l = EditorLayout();
    SetSize(691, 190);
    // Index -2 lies outside the table's 0 to 3, so the background belongs to no parameter.
    AddControl(ZBitmapPicture::Create(this, {0, 0, 691, 190}, -2, GetBitmap(kBackName), {0, 0}));
    dial = ZAnimDial::Create(this, l.dial, kLevel, GetBitmap(kKnobName), Frames(kKnobName), FrameHeight(kKnobName),
                             {0, 0}, 4, 30, 330, 34, 37);
    AddControl(dial);
    button = ZAnimOnOffButton::Create(this, l.button, kSwitch, GetBitmap(kLedName), Frames(kLedName),
                                      FrameHeight(kLedName), {0, 0}, 0, kZOnAtRelease | kZOffAtRelease);
    AddControl(button);
    // The field is on kLevel like the dial, so two controls stand for one parameter and a change
    // of it concerns both.
    field = ZDrawTextEdit::Create(this, l.field, kLevel, {255, 255, 255}, kZAlignCenter | kZAlignMiddle, 3, 0,
                                  kZTextEditOpens);
    AddControl(field);
    menu = ZDrawMatrixMenu::Create(this, l.menu, kMode, {255, 255, 255}, {40, 40, 40}, kZAlignCenter | kZAlignMiddle,
                                   3, 0, 0, 2);
    AddControl(menu);
}

// ---- the widget ----

EditorWidget::EditorWidget(xh::client::IXHQuorvel* memory) : mMemory(memory) {
    // Now() reads this clock, and a QElapsedTimer has no valid elapsed time before it is started.
    mClock.start();
    auto* effect = new ZEffect(&mWrapper);
    mWrapper.setEffect(effect);
    auto* storage = new TestStorage();
    storage->setMemoryApi(memory);
    // The 1 is the number of rows in kProgram. The storage then belongs to the effect and is
    // deleted with it; the wrapper only points to it.
    effect->AttachParameterStorage(storage, kParameters, kProgram, 1, kParameterCount);
    mWrapper.setStorage(storage);
    auto* editor = new TestEditor(&mWrapper);
    mWrapper.setEditor(editor);
    // The storage has to be in the wrapper by now: the bitmaps that BuildGui asks for are found
    // through its text table, and without a storage the wrapper creates none.
    editor->Open({0, 0});
    int32_t width = 0, height = 0;
    editor->GetSize(width, height);
    mCanvas = std::make_unique<ZFervOnscreenCanvasImp>(ZRect{0, 0, width, height});
    resize(width, height);
    // A plain QWidget takes no focus, and without it keyPressEvent would not get the user's keys.
    setFocusPolicy(Qt::ClickFocus);
}

EditorWidget::~EditorWidget() = default;

ZEffect* EditorWidget::effect() {
    return mWrapper.effect();
}

TestStorage* EditorWidget::storage() {
    // The cast holds as long as only a TestStorage is put into the wrapper. Null stays null, which
    // happens once the effect that owns the storage is replaced.
    return static_cast<TestStorage*>(mWrapper.storage());
}

TestEditor* EditorWidget::editor() {
    return static_cast<TestEditor*>(mWrapper.editor());
}

void EditorWidget::writeDeviceValue(int address, int value) {
    // -1 is the address of a parameter without an element. Let through, it would become element
    // 65535 in the cast to uint16_t below.
    if (!mMemory || address == -1) return;
    mMemory->SetValue(uint16_t(address), 0, value, 0, 0, true);
    // Feeds the written integer back into the effect. An edit to 0.5 of kLevel is written as 64,
    // and the effect then holds 64/127, about 0.504.
    onDeviceValue(address, value);
}

void EditorWidget::onDeviceValue(int address, int value) {
    TestStorage* s = storage();
    if (!s || !effect()) return;
    const int index = s->addressToIndex(address);
    if (index == -2) return;
    // Sets the effect directly and not through the wrapper's EditParameter, so a value coming from
    // the device is not written back to it.
    effect()->SetParameter(index, s->PlainToNormalized(index, float(value)));
    update();
}

void EditorWidget::drawEditor() {
    if (!editor() || !mCanvas) return;
    ZFervEventImp imp(this, &mClock, 0, 0, 0, 0);
    ZEvent event(&imp);
    // Idle work runs before the drawing, with an event that has no position, buttons or modifiers,
    // so what it changes can still be in this picture.
    editor()->OnIdle(&event, {0, 0}, 0, 0, Now());
    ZOnscreenCanvas canvas(mCanvas.get());
    editor()->Draw(&canvas, Now(), ZRect{});
}

void EditorWidget::press(QMouseEvent* e, bool doubleClick) {
    const QPoint at = e->position().toPoint();
    const int32_t buttons = ButtonsOf(e->buttons()), modifiers = ModifiersOf(e->modifiers());
    // The dials follow the pointer up and down.
    editor()->SetKnobMode(kZKnobLinear);
    ZFervEventImp imp(this, &mClock, at.x(), at.y(), buttons, modifiers);
    ZEvent event(&imp);
    // A double click differs from a press only in the time handed on, which is 0 instead of the
    // clock's.
    editor()->OnMouseDown(&event, {at.x(), at.y()}, buttons, modifiers, doubleClick ? 0 : Now());
    if (editor()->NeedsRedraw()) update();
}

void EditorWidget::mousePressEvent(QMouseEvent* e) {
    press(e, false);
}

void EditorWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends this event in place of the second press, and its default handler would treat it as
    // a plain press.
    press(e, true);
}

void EditorWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const int32_t buttons = ButtonsOf(e->buttons()), modifiers = ModifiersOf(e->modifiers());
    ZFervEventImp imp(this, &mClock, at.x(), at.y(), buttons, modifiers);
    ZEvent event(&imp);
    editor()->OnMouseMove(&event, {at.x(), at.y()}, buttons, modifiers, Now());
    if (editor()->NeedsRedraw()) update();
}

void EditorWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const int32_t modifiers = ModifiersOf(e->modifiers());
    ZFervEventImp imp(this, &mClock, at.x(), at.y(), 0, modifiers);
    ZEvent event(&imp);
    // The buttons are given as 0 even if another one is still held.
    editor()->OnMouseUp(&event, {at.x(), at.y()}, 0, modifiers, Now());
    if (editor()->NeedsRedraw()) update();
}

void EditorWidget::keyPressEvent(QKeyEvent* e) {
    // Only Escape and Return are translated. Any other key, the keypad's Enter included, goes on
    // as kZKeyNone, and the character argument is 0 throughout.
    int32_t code = kZKeyNone;
    if (e->key() == Qt::Key_Escape) code = kZKeyEscape;
    if (e->key() == Qt::Key_Return) code = kZKeyReturn;
    // Key events carry no position, so the cursor's current one is used.
    const QPoint at = mapFromGlobal(QCursor::pos());
    ZFervEventImp imp(this, &mClock, at.x(), at.y(), 0, ModifiersOf(e->modifiers()));
    ZEvent event(&imp);
    if (editor()->OnKeyDown(&event, 0, ModifiersOf(e->modifiers()), code, Now()))
        e->accept();
    else
        e->ignore();
}

void EditorWidget::paintEvent(QPaintEvent*) {
    drawEditor();
    QPainter painter(this);
    painter.drawPixmap(0, 0, mCanvas->pixmap());
}

// ---- input and checks ----

void Press(QWidget* w, QPoint at, Qt::MouseButton button) {
    // As in Qt's own events, the pressed button is also among those held; a move names no button,
    // and a release no longer counts the released one.
    SendMouse(w, QEvent::MouseButtonPress, at, button, button);
}

void Move(QWidget* w, QPoint at, Qt::MouseButtons buttons) {
    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, buttons);
}

void Release(QWidget* w, QPoint at, Qt::MouseButton button) {
    SendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void DoubleClick(QWidget* w, QPoint at) {
    // Sends the double click alone. A test that needs the press and release a user makes before it
    // must send them itself.
    SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
}

QPoint Centre(const ZRect& r) {
    // Halves are cut off: the dial's rect {40, 40, 109, 114} gives (74, 77).
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::vector<std::string> DeviceWrites(xh::client::IXHQuorvel* memory) {
    std::vector<std::string> writes;
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. The
    // order of the log is kept.
    for (const std::string& line : hwlink_test::Log(memory))
        if (line.rfind("SetValue", 0) == 0 || line.rfind("WriteValue", 0) == 0) writes.push_back(line);
    return writes;
}

std::vector<std::string>& BackendTestAsserts() {
    static std::vector<std::string> asserts;
    return asserts;
}

void BackendTest::SetUp() {
    // The result is dropped on purpose: warnings left from before must not count against this
    // test.
    xh::mixer::test::takeWarnings();
    BackendTestAsserts().clear();
    wmq::SetAssertHook(RecordAssert);
}

void BackendTest::TearDown() {
    // The hook goes first, so nothing is added to the list while it is reported or after the test.
    wmq::SetAssertHook(nullptr);
    const QStringList warnings = xh::mixer::test::takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    for (const std::string& a : BackendTestAsserts()) ADD_FAILURE() << "framework assertion: " << a;
}

}  // namespace backend_test

int main(int argc, char** argv) {
    return xh::mixer::test::runWidgetTests(argc, argv);
}
