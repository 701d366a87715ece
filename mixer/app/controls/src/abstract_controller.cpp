/*
 * Ties widgets to one value in a reference-counted device memory and builds a knob and a text or
 * image label on that link. Changes arrive one way only: an observer notification is posted as an
 * event, customEvent hands it to paramChanged, and the control repaints. The stored value read on
 * binding takes the same path, and so does the value shown again after a refused write. User
 * actions go the other way through writeValue, with the control's own copy updated first, so an
 * echo of the same value changes nothing. Until bind is given an interface, writes and queries do
 * nothing.
 */
#include "abstract_controller.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>

#include "cdial.h"
#include "custom_line_edit.h"
#include "mixer_util.h"
#include "xhplat/com.h"

namespace xh::mixer {

AbstractController::AbstractController(QWidget* parent) : QWidget(parent), owner_(parent) {}

AbstractController::~AbstractController() {
    // The observer goes first, because taking it off the memory needs the reference released on
    // the next line.
    dropObserver();
    if (memory_) memory_->Release();
}

void AbstractController::dropObserver() {
    // Uses the stored address, so it must run before bind overwrites element_ and channel_.
    // Exceptions stop here because the destructor calls this too, and the observer is deleted
    // either way.
    if (memory_ && observer_) {
        try {
            memory_->UnadviseValueObserver(element_, channel_, observer_);
        } catch (...) {
        }
    }
    delete observer_;
    observer_ = nullptr;
}

void AbstractController::bind(uint16_t element, uint16_t channel, client::IXHQuorvel* memory) {
    dropObserver();
    element_ = element;
    channel_ = channel;
    if (!memory) {
        if (memory_) memory_->Release();
        memory_ = nullptr;
        return;
    }
    observer_ = new MemObserver(this);
    // Binding again to the same interface keeps the one reference already held. For another one,
    // the new reference is taken before the old one is released.
    if (memory != memory_) {
        memory->AddRef();
        if (memory_) memory_->Release();
        memory_ = memory;
    }
    // The observer is registered before the stored value is read, so a change in between is still
    // notified.
    memory_->AdviseValueObserver(element, channel, observer_);
    pushStoredValue();
}

void AbstractController::pushStoredValue() {
    if (!memory_ || !observer_) return;
    // The stored state goes the way a device change goes: posted, shown on the next pass.
    int32_t value = 0;
    memory_->GetValue(element_, channel_, &value, 0);
    char16_t* text = nullptr;
    memory_->GetValueText(element_, channel_, value, &text);
    // The text is freed right after this call, which works because the posted event holds its own
    // QString.
    observer_->Notify(element_, channel_, value, text);
    if (text) xhplat::TaskMemFree(text);
}

// Compares with S_OK exactly, since another success code such as S_FALSE would pass a SUCCEEDED
// test.
bool AbstractController::deviceWritable(client::IXHQuorvel* memory) {
    if (!memory) return false;
    // Without the device nothing is sent anywhere: the memory is the program's own.
    return memory->IsConnected() == S_OK || isDeviceless();
}

void AbstractController::writeValue(int value) {
    if (!memory_) return;
    if (!deviceWritable()) {
        // Absent or taken: the write would wait for the device and overwrite its state when it
        // comes back. The control shows the stored value again instead.
        pushStoredValue();
        return;
    }
    memory_->SetValue(element_, channel_, value, 0, 0, true);
}

// Returns false when unbound or when the query fails, and then leaves the outputs untouched. Any
// output pointer may be null.
bool AbstractController::valueRange(int* minimum, int* maximum, bool* continuous) const {
    if (!memory_) return false;
    int32_t lo = 0, hi = 0, kind = 0;
    if (FAILED(memory_->GetElementInfo(element_, &lo, &hi, &kind))) return false;
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    if (continuous) *continuous = kind != 0;
    return true;
}

bool AbstractController::initialValue(int* value, bool* continuous) const {
    if (!memory_) return false;
    int32_t v = 0, kind = 0;
    if (FAILED(memory_->GetInitialValue(element_, channel_, &v, &kind))) return false;
    if (value) *value = v;
    if (continuous) *continuous = kind != 0;
    return true;
}

client::IXHQuorvel* AbstractController::memory() const {
    if (memory_) memory_->AddRef();
    return memory_;
}

void AbstractController::postParamChange(int32_t value, const char16_t* text) {
    // postEvent may be called from any thread and takes ownership of the event, so it must be on
    // the heap and is not deleted here.
    QCoreApplication::postEvent(this, new ParamChangeEvent(value, fromServiceText(text)));
}

bool AbstractController::event(QEvent* e) {
    if (e->type() == QEvent::ToolTipChange) setAccessibleName(toolTip());
    return QWidget::event(e);
}

void AbstractController::customEvent(QEvent* e) {
    // A change posted before the control was unbound can still arrive afterwards; it is dropped
    // here.
    if (e->type() != QEvent::Type(EventParamChange) || !memory_) return;
    if (auto* change = dynamic_cast<ParamChangeEvent*>(e)) paramChanged(change);
}

void AbstractController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

// ---- DialController

DialController::DialController(QWidget* parent, const QRect& geometry, const QString& imagePath)
    : AbstractController(parent) {
    knob_ = new CDial(this);
    knob_->setGeometry(0, 0, geometry.width(), geometry.height());
    setGeometry(geometry);
    if (!imagePath.isEmpty()) knob_->setCombinedImage(QPixmap(imagePath));
    knob_->updateDial();
    // Connected last, so nothing the knob emits during the set-up above can cause a write.
    connect(knob_, &CDial::valueChanged, this, &DialController::slotValueChanged);
    connect(knob_, &CDial::resetToDefault, this, &DialController::slotResetToDefault);
}

bool DialController::event(QEvent* e) {
    // The knob covers the control: it carries the control's name for assistive tools.
    if (e->type() == QEvent::ToolTipChange && knob_) knob_->setAccessibleName(toolTip());
    return AbstractController::event(e);
}

void DialController::paramChanged(ParamChangeEvent* e) {
    // After a turn value_ already holds the new number, so its echo stops here. After a refused
    // write it differs: turned from 40 to 70 with the device absent, the stored 40 arrives, is not
    // 70, and the knob goes back.
    if (e->value == value_) return;
    value_ = e->value;
    showOnKnob(e->value);
    update();
}

void DialController::showOnKnob(int value) {
    {
        // A value beyond the knob's range shows at its end; the knob's own clamping is no
        // turn of the user's and never goes back to the device.
        const QSignalBlocker quiet(knob_);
        knob_->setValue(value);
    }
    // Runs after the blocker has ended and takes the knob's own value, not the argument. If 120
    // arrives at a knob that ends at 100, this passes 100 while value_ stays 120.
    knob_->valueChange(knob_->value());
}

void DialController::slotValueChanged(int) {
    if (!knob_ || knob_->value() == value_) return;
    // Stored before the write and the signal, so listeners that call value() already see the new
    // number.
    value_ = knob_->value();
    update();
    writeValue(value_);
    emit valueChanged(value_);
}

void DialController::slotResetToDefault() {
    int initial = 0;
    if (!initialValue(&initial)) return;
    if (initial != value_) {
        value_ = initial;
        update();
        writeValue(initial);
        emit valueChanged(initial);
    }
    // Done even when value_ already equals the default, so the knob position is set again. Its
    // signals are blocked, so no second write follows.
    showOnKnob(initial);
}

// ---- LabelController

LabelController::LabelController(QWidget* parent, const QRect& geometry)
    : AbstractController(parent), focusReturn_(parent) {
    setGeometry(geometry);
}

LabelController::LabelController(QWidget* parent, const QPoint& position, const QImage* image,
                                 bool twoFrames)
    : AbstractController(parent), focusReturn_(parent), image_(image) {
    placeImage(position, twoFrames);
}

LabelController::LabelController(QWidget* parent, const QPoint& position,
                                 const QString& imagePath, bool twoFrames)
    : AbstractController(parent) {
    if (!imagePath.isEmpty()) ownImage_.load(imagePath);
    // image_ points into this object, so painting treats loaded and caller-owned images alike. If
    // loading fails it stays null and the label gets zero size.
    if (!ownImage_.isNull()) image_ = &ownImage_;
    placeImage(position, twoFrames);
}

LabelController::~LabelController() {
    // The editor is a child and is destroyed later, by the QWidget base; an editingFinished sent
    // then must not reach a label that is already partly gone.
    if (editor_) editor_->disconnect(this);
}

void LabelController::placeImage(const QPoint& position, bool twoFrames) {
    if (!image_ || image_->isNull()) {
        setGeometry(QRect(position, QSize(0, 0)));
        return;
    }
    const int h = twoFrames ? image_->height() / 2 : image_->height();
    setGeometry(QRect(position, QSize(image_->width(), h)));
}

void LabelController::paramChanged(ParamChangeEvent* e) {
    value_ = e->value;
    // The value is kept even when the text is the same, but only a new text needs a repaint.
    if (e->text == text_) return;
    text_ = e->text;
    update();
}

void LabelController::paint(QPainter& painter) {
    const bool enabled = isEnabled();
    if (image_ && !image_->isNull()) {
        // A 40-pixel-high image in a 20-pixel label holds two frames: enabled draws from row 20,
        // disabled from row 0. A single frame is as high as the label and draws from row 0.
        const int row = image_->height() > height() && enabled ? height() : 0;
        painter.drawImage(QPoint(0, 0), *image_, QRect(0, row, width(), height()));
    } else {
        const QColor& fill = enabled ? backgroundColor : disabledBackgroundColor;
        if (fill.isValid()) painter.fillRect(rect(), fill);
    }
    if (text_.isEmpty()) return;
    painter.setFont(font());
    const QColor& pen = enabled ? textColor : disabledTextColor;
    if (pen.isValid()) painter.setPen(pen);
    painter.drawText(rect(), alignment, text_);
}

void LabelController::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) startEditing();
}

// False means the label is not editable. True does not promise an open editor: a disabled label
// that has none yet gets none.
bool LabelController::startEditing() {
    if (!editable) return false;
    if (editor_ || !isEnabled()) {
        // slotEditingFinished only hides the editor, so later edits reuse the same one.
        if (editor_) {
            editor_->selectAll();
            editor_->show();
            editor_->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    editor_ = new NS_XHUtilities::CustomLineEdit(this);
    editor_->setGeometry(rect());
    editor_->setText(text_);
    editor_->setFocusPolicy(Qt::ClickFocus);
    editor_->setAlignment(Qt::Alignment(alignment));
    editor_->setFrame(false);
    // QLineEdit cuts text over the limit: with the default of 16, a 20-character text opens as its
    // first 16.
    editor_->setMaxLength(maxLength);
    editor_->setFont(font());
    QPalette p = editor_->palette();
    if (textColor.isValid()) p.setColor(QPalette::All, editor_->foregroundRole(), textColor);
    if (backgroundColor.isValid())
        p.setColor(QPalette::All, editor_->backgroundRole(), backgroundColor);
    editor_->setPalette(p);
    editor_->selectAll();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    connect(editor_, &QLineEdit::editingFinished, this, &LabelController::slotEditingFinished);
    return true;
}

void LabelController::slotEditingFinished() {
    if (!editor_) return;
    commitEditing();
    editor_->hide();
}

void LabelController::commitEditing() {
    if (!editor_) return;
    text_ = editor_->text();
    update();
    // Moving the focus can make the editor report editingFinished again; text_ is already stored,
    // so a nested call only stores the same text.
    if (focusReturn_) focusReturn_->setFocus(Qt::OtherFocusReason);
}

}  // namespace xh::mixer
