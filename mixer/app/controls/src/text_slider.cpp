/*
 * Turns keys, wheel, vertical drags, a Control-click and typed text into one integer, and shows a
 * text for it. Steps and drags are clamped to the range first; all of them, like the editor's
 * result, end in setUserValue(), which drops a repeat, writes the value and emits valueChanged.
 * While bound, the new text comes back through paramChanged(), which takes over value and text
 * without writing, so an echo starts no loop; while unbound, setUserValue() makes the text itself.
 * A drag begins in mousePressEvent(), which records the start that mouseMoveEvent() measures from.
 */
#include "text_slider.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "custom_line_edit.h"
#include "mixer_util.h"
#include "xhclient/elements.h"
#include "xhplat/com.h"

namespace xh::mixer {

namespace {

// With Shift held, four pixels of travel make one step.
constexpr double kFineDragFactor = 0.25;

}  // namespace

TextSliderController::TextSliderController(QWidget* parent, const QRect& geometry)
    : AbstractController(parent) {
    setGeometry(geometry);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

TextSliderController::~TextSliderController() {
    // A child editor losing the focus while it goes must not finish into this control.
    if (editor_) editor_->disconnect(this);
}

// A bound field takes the element's range; the owner's minimum and maximum stand in when
// valueRange() answers false.
void TextSliderController::limits(int* lo, int* hi) const {
    if (!valueRange(lo, hi)) {
        *lo = minimum;
        *hi = maximum;
    }
}

void TextSliderController::paramChanged(ParamChangeEvent* e) {
    value_ = e->value;
    if (e->text != text_) {
        text_ = e->text;
        update();
    }
}

void TextSliderController::setUserValue(int v) {
    // Repeats stop here, so a key at the end of the range or a drag of less than one step neither
    // writes nor emits.
    if (v == value_) return;
    value_ = v;
    if (client::IXHQuorvel* m = boundMemory(); m && deviceWritable() && element() == client::ChSendMixBus1Level) {
        // The send level only sounds with the fader link on; a failed read counts as off.
        int32_t link = 0;
        m->GetValue(client::ChFaderLinkOnf, channel(), &link, 0);
        if (link == 0) m->SetValue(client::ChFaderLinkOnf, channel(), 1, 0, 0, true);
    }
    writeValue(v);
    emit valueChanged(v);
    if (!isBound()) {
        text_ = QStringLiteral("%1").arg(v);
        update();
    }
}

void TextSliderController::step(int by) {
    int lo = 0, hi = 0;
    limits(&lo, &hi);
    // std::clamp needs an upper bound that is not below the lower one, so a reversed range
    // collapses to lo.
    setUserValue(std::clamp(value_ + by, lo, std::max(lo, hi)));
}

void TextSliderController::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: step(1); break;
    case Qt::Key_Down: step(-1); break;
    case Qt::Key_PageUp: step(10); break;
    case Qt::Key_PageDown: step(-10); break;
    default: break;
    }
}

void TextSliderController::wheelEvent(QWheelEvent* e) {
    e->accept();
    if (!isEnabled() || !rect().contains(e->position().toPoint())) return;
    // Fine wheels send parts of a notch, so the rest is carried over: 40, 40 and 40 give no step,
    // no step, then one. Division and remainder truncate toward zero, so turns down carry a
    // negative rest.
    const int total = wheelRemainder_ + e->angleDelta().y();
    wheelRemainder_ = total % 120;
    if (total / 120 != 0) step(total / 120);
    setFocus(Qt::OtherFocusReason);
}

void TextSliderController::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || !rect().contains(e->position().toPoint()))
        return;
    // The comparison is with Control alone: Control and Shift together fall through to a drag.
    if (keyboardModifiers() == Qt::ControlModifier) {
        int initial = 0;
        if (initialValue(&initial)) setUserValue(initial);
        return;
    }
    dragging_ = true;
    movement_ = 0;
    startValue_ = value_;
    setCursor(Qt::BlankCursor);
    pressGlobal_ = e->globalPosition().toPoint();
    lastY_ = e->position().toPoint().y();
}

void TextSliderController::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    const double factor = keyboardModifiers() == Qt::ShiftModifier ? kFineDragFactor : 1.0;
    movement_ += factor * (lastY_ - e->position().toPoint().y());
    int lo = 0, hi = 0;
    limits(&lo, &hi);
    // The travel itself is clamped, so overshoot does not pile up: from 60, 200 pixels down leave
    // -60, and one pixel up then gives 1.
    movement_ = std::clamp(movement_, double(lo - startValue_), double(std::max(lo, hi) - startValue_));
    setUserValue(startValue_ + int(movement_));
    // Back to the press point, so that no screen edge ends the drag. lastY_ is then read from the
    // cursor, which makes the move event caused by setPos() count as no travel.
    QCursor::setPos(pressGlobal_);
    lastY_ = mapFromGlobal(QCursor::pos()).y();
}

void TextSliderController::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    if (QCursor::pos() != pressGlobal_) QCursor::setPos(pressGlobal_);
    unsetCursor();
}

void TextSliderController::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || !rect().contains(e->position().toPoint()))
        return;
    if (!editor_) openEditor();
}

void TextSliderController::openEditor() {
    editor_ = new NS_XHUtilities::CustomLineEdit(this);
    editor_->setGeometry(rect());
    editor_->setText(text_);
    editor_->setAlignment(Qt::AlignCenter);
    editor_->setFrame(false);
    editor_->setFont(font());
    QPalette p = editor_->palette();
    p.setColor(QPalette::All, QPalette::Base, backgroundColor);
    p.setColor(QPalette::All, QPalette::Text, textColor);
    editor_->setPalette(p);
    editor_->setMaxLength(maxLength);
    // Comes after setMaxLength(), which drops the selection when it shortens the text.
    editor_->selectAll();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    connect(editor_, &QLineEdit::editingFinished, this,
            &TextSliderController::slotEditingFinished);
}

void TextSliderController::slotEditingFinished() {
    NS_XHUtilities::CustomLineEdit* editor = editor_.data();
    if (!editor) return;
    // Return and the focus loss that follows both finish; only the first one counts.
    editor_.clear();
    editor->disconnect(this);
    const QString typed = editor->text();
    if (!typed.isEmpty()) {
        if (client::IXHQuorvel* m = boundMemory()) {
            int32_t parsed = 0;
            char16_t* shown = nullptr;
            const std::u16string input = typed.toStdU16String();
            if (SUCCEEDED(m->ParseValueText(element(), channel(), input.c_str(), &parsed)) &&
                SUCCEEDED(m->GetValueText(element(), channel(), parsed, &shown)) && shown) {
                text_ = fromServiceText(shown);
                setUserValue(parsed);
            }
            if (shown) xhplat::TaskMemFree(shown);
        } else {
            text_ = typed;
            setUserValue(int(typed.toDouble()));
        }
        update();
    }
    // Moving the focus makes an editor finish again, so this waits until it is forgotten and
    // disconnected. Its deletion is deferred because this slot can run inside the editor's own
    // signal.
    setFocus(Qt::OtherFocusReason);
    editor->deleteLater();
}

void TextSliderController::paint(QPainter& painter) {
    painter.fillRect(rect(), backgroundColor);
    painter.setFont(font());
    painter.setPen(!isEnabled() && disabledTextColor.isValid() ? disabledTextColor : textColor);
    painter.drawText(rect(), alignment, text_);
}

}  // namespace xh::mixer
