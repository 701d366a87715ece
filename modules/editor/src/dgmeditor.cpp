#include "xhmodules/dgmeditor.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimerEvent>
#include <QWheelEvent>

#include <array>
#include <utility>

#include "controls/zdial.h"
#include "controls/zslider.h"
#include "dsp/zeffect.h"
#include "gui/zevent.h"
#include "gui/zguieditor.h"
#include "gui/zonscreencanvas.h"
#include "gui/zpane.h"
#include "xhmodules/editor_timing.h"
#include "xhmodules/module_observers.h"
#include "xhmodules/zferveventimp.h"

namespace Kestrafin::Module {

namespace {

// The repaint event; a device value that came from another thread rides along with it.
class RepaintEvent : public QEvent {
public:
    RepaintEvent() : QEvent(QEvent::Type(DgmEditor::kRepaintEvent)) {}
    RepaintEvent(int address, int value)
        : QEvent(QEvent::Type(DgmEditor::kRepaintEvent)), hasValue(true), address(address), value(value) {}
    bool hasValue = false;
    int address = 0;
    int value = 0;
};

// Qt hands a posted event to the receiving thread under its own locks, which ThreadSanitizer
// does not see (Qt is not instrumented); its builds are told of the hand-off here.
#if defined(__SANITIZE_THREAD__)
#define XH_TSAN_EVENTS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XH_TSAN_EVENTS 1
#endif
#endif
#ifdef XH_TSAN_EVENTS
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void Post(QObject* target, QEvent* event) {
    __tsan_release(event);
    QCoreApplication::postEvent(target, event);
}
void Received(QEvent* event) {
    __tsan_acquire(event);
}
#else
void Post(QObject* target, QEvent* event) {
    QCoreApplication::postEvent(target, event);
}
void Received(QEvent*) {}
#endif

struct KeyEntry {
    int qt;
    int32_t code;
};

constexpr std::array kKeyTable = {
    KeyEntry{Qt::Key_Space, kZKeySpace},       KeyEntry{Qt::Key_Asterisk, kZKeyMultiply},
    KeyEntry{Qt::Key_Plus, kZKeyAdd},          KeyEntry{Qt::Key_Comma, kZKeySeparator},
    KeyEntry{Qt::Key_Minus, kZKeySubtract},    KeyEntry{Qt::Key_Period, kZKeyDecimal},
    KeyEntry{Qt::Key_Slash, kZKeyDivide},      KeyEntry{Qt::Key_Equal, kZKeyEquals},
    KeyEntry{Qt::Key_Escape, kZKeyEscape},     KeyEntry{Qt::Key_Tab, kZKeyTab},
    KeyEntry{Qt::Key_Backspace, kZKeyBack},    KeyEntry{Qt::Key_Return, kZKeyReturn},
    KeyEntry{Qt::Key_Enter, kZKeyEnter},       KeyEntry{Qt::Key_Insert, kZKeyInsert},
    KeyEntry{Qt::Key_Delete, kZKeyDelete},     KeyEntry{Qt::Key_Home, kZKeyHome},
    KeyEntry{Qt::Key_End, kZKeyEnd},           KeyEntry{Qt::Key_Left, kZKeyLeft},
    KeyEntry{Qt::Key_Up, kZKeyUp},             KeyEntry{Qt::Key_Right, kZKeyRight},
    KeyEntry{Qt::Key_Down, kZKeyDown},         KeyEntry{Qt::Key_PageUp, kZKeyPageUp},
    KeyEntry{Qt::Key_PageDown, kZKeyPageDown}, KeyEntry{Qt::Key_Help, kZKeyHelp},
};

}  // namespace

DgmEditor::DgmEditor(QWidget* parent) : QWidget(parent), mMemObserver(std::make_unique<MemObserver>(this)) {
    mClock.start();
}

DgmEditor::~DgmEditor() {
    mIdleTimer.stop();
    // Late notifications find no editor.
    mMemObserver->setTarget(nullptr);
    mMemObserver.reset();
    mComponent.reset();
    // The wrapper closes the GUI editor and terminates the effect as it goes.
}

void DgmEditor::setFramework(ZEffect* effect, ZFervParameterStorage* storage, ZGuiEditor* editor) {
    mWrapper.setEffect(effect);
    mWrapper.setStorage(storage);
    mWrapper.setEditor(editor);
}

void DgmEditor::createCanvas(int width, int height) {
    mCanvas = std::make_unique<ZFervOnscreenCanvasImp>(ZRect{0, 0, width, height});
    resize(width, height);
    mIdleTimer.start(editorScaled(kEditorIdleMs), this);
    setFocusPolicy(Qt::ClickFocus);
}

void DgmEditor::destroyCanvas() {
    mCanvas.reset();
}

void DgmEditor::setMemoryApi(xh::client::IXHQuorvel* api) {
    mMemory = api;
    if (storage()) storage()->setMemoryApi(api);
    mComponent = std::make_unique<ModuleComponent>(api, effect(), storage(), 0);
}

void DgmEditor::setChannel(int channel) {
    mPreviousChannel = mChannel;
    mChannel = channel;
    if (storage()) storage()->setChannel(channel);
    if (mComponent) mComponent->setChannel(channel);
}

void DgmEditor::observeAndShow(uint16_t element) {
    ZFervParameterStorage* s = storage();
    if (!mMemory || !s) return;
    const auto shown = uint16_t(mChannel);
    mMemory->AdviseValueObserver(element, shown, mMemObserver.get());
    s->readAddress(element);
    int32_t index = s->addressToIndex(element);
    if (guiEditor()) guiEditor()->HandleMessage(kZEditorParameterChanged, &index);
    int32_t value = 0;
    if (mMemory->GetValue(element, shown, &value, 0) != S_OK) value = 0;
    mMemObserver->Notify(element, shown, value, nullptr);
}

void DgmEditor::setSampleRate(int hz) {
    if (effect()) effect()->SetSampleRate(double(hz));
}

void DgmEditor::writeDeviceValue(int address, int value) {
    if (!mMemory || address == -1) return;
    // The service tells this editor's own observer of the write on this thread; that echo is
    // let pass, and the value is shown once, after the write.
    mWriting = {address, value};
    mMemory->SetValue(uint16_t(address), uint16_t(mChannel), value, 0, 0, true);
    mWriting = {};
    onDeviceValue(address, value);
}

void DgmEditor::onMemoryValue(uint16_t element, uint16_t /*channel*/, int32_t value, const char16_t* /*text*/) {
    onDeviceValue(element, value);
}

void DgmEditor::onDeviceValue(int address, int value) {
    if (QThread::currentThread() != thread()) {
        Post(this, new RepaintEvent(address, value));
        return;
    }
    if (mWriting.address == address && mWriting.value == value) return;
    applyDeviceValue(address, value);
}

void DgmEditor::applyDeviceValue(int address, int value) {
    ZFervParameterStorage* s = storage();
    if (!s || !effect()) return;
    const int index = s->addressToIndex(address);
    if (index == -2) {
        onUnmappedAddress(address, value);
        return;
    }
    effect()->SetParameter(index, s->PlainToNormalized(index, float(value)));
    requestRepaint();
}

void DgmEditor::onMeterValues(const uint32_t* /*values*/, uint32_t /*count*/) {
    requestRepaint();
}

void DgmEditor::requestRepaint() {
    Post(this, new RepaintEvent());
}

int32_t DgmEditor::frameworkButtons(Qt::MouseButtons buttons) {
    return ((buttons & Qt::LeftButton) ? kZButtonLeft : 0) | ((buttons & Qt::MiddleButton) ? kZButtonMiddle : 0) |
           ((buttons & Qt::RightButton) ? kZButtonRight : 0);
}

int32_t DgmEditor::frameworkModifiers(Qt::KeyboardModifiers modifiers) {
    return int32_t(modifiers.toInt() >> 25) & 0xF;
}

int32_t DgmEditor::frameworkKey(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kZKeyNumPad0 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F16) return kZKeyF1 + (qtKey - Qt::Key_F1);
    for (const KeyEntry& e : kKeyTable)
        if (e.qt == qtKey) return e.code;
    return kZKeyNone;
}

int32_t DgmEditor::wheelSteps(int delta, bool horizontal) {
    const int32_t steps = delta / 120;
    return horizontal ? -steps : steps;
}

void DgmEditor::setState(QPoint at, int32_t buttons, int32_t modifiers) {
    mX = at.x();
    mY = at.y();
    mButtons = buttons;
    mModifiers = modifiers;
}

void DgmEditor::setStateFromCursor() {
    setState(mapFromGlobal(QCursor::pos()), frameworkButtons(QApplication::mouseButtons()),
             frameworkModifiers(QApplication::keyboardModifiers()));
}

void DgmEditor::updateIfDirty() {
    if (guiEditor() && guiEditor()->NeedsRedraw()) update();
}

void DgmEditor::customEvent(QEvent* event) {
    Received(event);
    if (int(event->type()) != kRepaintEvent) return;
    const auto* repaint = static_cast<RepaintEvent*>(event);
    if (repaint->hasValue) {
        // applyDeviceValue posts the repaint that follows.
        applyDeviceValue(repaint->address, repaint->value);
        return;
    }
    onRepaintEvent();
    updateIfDirty();
}

template <class Call>
bool DgmEditor::dispatch(Call&& call) {
    ZFervEventImp imp(this, &mClock, mX, mY, mButtons, mModifiers);
    ZEvent event(&imp);
    const bool handled = call(guiEditor(), &event, ZPoint{mX, mY});
    updateIfDirty();
    return handled;
}

void DgmEditor::press(QMouseEvent* e, bool doubleClick) {
    ZGuiEditor* editor = guiEditor();
    if (!editor) return;
    setState(e->position().toPoint(), frameworkButtons(e->buttons()), frameworkModifiers(e->modifiers()));
    const uint32_t time = doubleClick ? 0 : now();
    editor->SetKnobMode(kZKnobCircular);
    editor->SetSliderMode(kZSliderJump);
    const bool ctrlClick = e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier);
    dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint at) {
        if (mMemory && storage() && ctrlClick) {
            if (ZPane* pane = gui->FindPaneAt(event, at, mButtons, mModifiers, time)) {
                const int address = storage()->indexToAddress(pane->GetTag());
                if (address != -1) {
                    // Ctrl-click: the control goes back to the device's default.
                    int32_t value = 0, isSigned = 0;
                    if (mMemory->GetInitialValue(uint16_t(address), uint16_t(mChannel), &value, &isSigned) != S_OK)
                        value = 0;
                    writeDeviceValue(address, value);
                    return true;
                }
            }
        }
        return gui->OnMouseDown(event, at, mButtons, mModifiers, time);
    });
    e->accept();
}

void DgmEditor::mousePressEvent(QMouseEvent* e) {
    press(e, false);
}

void DgmEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    press(e, true);
}

void DgmEditor::mouseReleaseEvent(QMouseEvent* e) {
    if (!guiEditor()) return;
    setState(e->position().toPoint(), 0, frameworkModifiers(e->modifiers()));
    dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint at) {
        return gui->OnMouseUp(event, at, mButtons, mModifiers, now());
    });
    e->accept();
}

void DgmEditor::mouseMoveEvent(QMouseEvent* e) {
    if (!guiEditor()) return;
    setState(e->position().toPoint(), frameworkButtons(e->buttons()), frameworkModifiers(e->modifiers()));
    dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint at) {
        return gui->OnMouseMove(event, at, mButtons, mModifiers, now());
    });
    e->accept();
}

void DgmEditor::wheelEvent(QWheelEvent* e) {
    if (!guiEditor()) return;
    // The buttons of the last event.
    setState(e->position().toPoint(), mButtons, frameworkModifiers(e->modifiers()));
    const QPoint delta = e->angleDelta();
    const bool horizontal = delta.x() != 0 && delta.y() == 0;
    const int32_t steps = wheelSteps(horizontal ? delta.x() : delta.y(), horizontal);
    const bool handled = dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint at) {
        if (!gui->OnMouseWheel(event, at, steps, now())) return false;
        setFocus(Qt::OtherFocusReason);
        return true;
    });
    e->setAccepted(handled);
}

void DgmEditor::keyPressEvent(QKeyEvent* e) {
    if (!guiEditor()) return e->ignore();
    setState(mapFromGlobal(QCursor::pos()), mButtons, frameworkModifiers(e->modifiers()));
    e->setAccepted(dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint) {
        return gui->OnKeyDown(event, 0, mModifiers, frameworkKey(e->key()), now());
    }));
}

void DgmEditor::keyReleaseEvent(QKeyEvent* e) {
    // An auto-repeating key gives one command, on its final release.
    if (!guiEditor() || e->isAutoRepeat()) return e->ignore();
    setState(mapFromGlobal(QCursor::pos()), mButtons, frameworkModifiers(e->modifiers()));
    e->setAccepted(dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint) {
        return gui->OnKeyCommand(event, 0, mModifiers, frameworkKey(e->key()), now());
    }));
}

void DgmEditor::focusInEvent(QFocusEvent* /*event*/) {
    // Gaining the focus repaints nothing.
}

void DgmEditor::focusOutEvent(QFocusEvent* /*event*/) {
    if (!guiEditor()) return;
    setState(mapFromGlobal(QCursor::pos()), 0, mModifiers);
    dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint at) {
        // A drag ends with the focus.
        return gui->GetCapturePane() && gui->OnMouseUp(event, at, 0, mModifiers, now());
    });
}

void DgmEditor::timerEvent(QTimerEvent* e) {
    if (e->timerId() != mIdleTimer.timerId()) return QWidget::timerEvent(e);
    if (!guiEditor()) return;
    setStateFromCursor();
    dispatch([&](ZGuiEditor* gui, ZEvent* event, ZPoint at) {
        // A drag goes on while the pointer rests or is outside the widget.
        if (gui->GetCapturePane()) gui->OnMouseMove(event, at, mButtons, mModifiers, now());
        onRepaintEvent();
        gui->OnIdle(event, at, mButtons, mModifiers, now());
        return true;
    });
}

void DgmEditor::paintEvent(QPaintEvent* /*event*/) {
    ZGuiEditor* editor = guiEditor();
    if (!editor || !mCanvas) return;
    setStateFromCursor();
    ZFervEventImp imp(this, &mClock, mX, mY, mButtons, mModifiers);
    ZEvent event(&imp);
    editor->OnIdle(&event, {mX, mY}, mButtons, mModifiers, now());
    ZOnscreenCanvas canvas(mCanvas.get());
    editor->Draw(&canvas, now(), ZRect{});
    // One copy of the prepared picture.
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), mCanvas->pixmap(), QRect(0, 0, width(), height()));
}

}  // namespace Kestrafin::Module

#undef XH_TSAN_EVENTS
