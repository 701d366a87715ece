/*
 * Draws buttons from one picture cut into equal cells and turns mouse input into signals and
 * device writes. The widget's size is the cell size, so each paint method only picks a row and,
 * for the simple toggle, a column. Push buttons report clicks and write nothing; toggles keep a
 * checked state that a click or a device change can set, and write it back after a click. The
 * group listens to the toggles' signals, finds the button through sender(), and unchecks the
 * previous one with its signals blocked so that it does not call itself again.
 */
#include "buttons.h"

#include <QMouseEvent>
#include <QPainter>

namespace xh::mixer {

PictureButton::PictureButton(QWidget* parent, const QPoint& position, const QString& imagePath,
                             bool hasDisabledRow, int rows)
    : AbstractController(parent), hasDisabledRow_(hasDisabledRow) {
    if (!imagePath.isEmpty()) image_.load(imagePath);
    // The height is that of one row: an 80-pixel picture with 4 rows gives a 20-pixel button. A
    // picture that failed to load gives an empty button and no division.
    const int h = image_.isNull() || rows <= 0 ? 0 : image_.height() / rows;
    setGeometry(QRect(position, QSize(image_.width(), h)));
}

void PictureButton::drawRow(QPainter& painter, int row, int column) {
    if (image_.isNull()) return;
    painter.drawImage(QPoint(0, 0), image_,
                      QRect(column * width(), row * height(), width(), height()));
}

// ---- PushButtonController

PushButtonController::PushButtonController(QWidget* parent, const QPoint& position,
                                           const QString& imagePath, bool hasDisabledRow)
    : PictureButton(parent, position, imagePath, hasDisabledRow, hasDisabledRow ? 4 : 3) {}

void PushButtonController::paint(QPainter& painter) {
    // Row 1, the checked look, is not used by a push button but still counts in the 3 or 4 rows
    // that set the cell height. The disabled row wins over the pressed one.
    int row = pressed_ ? 2 : 0;
    if (!isEnabled() && hasDisabledRow_) row = 3;
    drawRow(painter, row);
    if (!text_.isEmpty()) painter.drawText(rect(), Qt::AlignCenter, text_);
}

void PushButtonController::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || !rect().contains(e->position().toPoint()))
        return;
    pressed_ = true;
    update();
    emit pressed();
}

void PushButtonController::mouseMoveEvent(QMouseEvent* e) {
    // Coming back over the button does not press it again.
    if (pressed_ && !rect().contains(e->position().toPoint())) {
        // Leaving cancels the press: the later release finds pressed_ false and emits neither
        // released nor clicked.
        pressed_ = false;
        update();
    }
}

void PushButtonController::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_ || !rect().contains(e->position().toPoint()))
        return;
    // Cleared before the signals, so isPressed() is already false in their handlers.
    pressed_ = false;
    emit released();
    emit clicked();
    emit clicked(this);
    update();
}

// ---- ToggleButtonController

ToggleButtonController::ToggleButtonController(QWidget* parent, const QPoint& position,
                                               const QString& imagePath, bool hasDisabledRow)
    : ToggleButtonController(parent, position, imagePath, hasDisabledRow,
                             hasDisabledRow ? 4 : 3) {}

ToggleButtonController::ToggleButtonController(QWidget* parent, const QPoint& position,
                                               const QString& imagePath, bool hasDisabledRow,
                                               int rows)
    : PictureButton(parent, position, imagePath, hasDisabledRow, rows) {}

void ToggleButtonController::setChecked(bool checked) {
    const bool changed = checked != checked_;
    // Stored before toggled goes out, because ButtonGroup reads isChecked() in its handler.
    // Nothing is written to the device here.
    checked_ = checked;
    if (changed) emit toggled(checked);
    update();
}

void ToggleButtonController::paint(QPainter& painter) {
    int row = checked_ ? 1 : 0;
    // Without a disabled row a disabled button shows row 0, even when it is checked. The pressed
    // look needs the pointer to be over the button.
    if (!isEnabled()) row = hasDisabledRow_ ? 3 : 0;
    else if (pressed_ && hovered_) row = 2;
    drawRow(painter, row);
    if (text_.isEmpty()) return;
    painter.setPen(checked_ ? QColor(255, 255, 255) : QColor(128, 128, 128));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void ToggleButtonController::paramChanged(ParamChangeEvent* e) {
    const bool was = blockSignals(true);
    // Any non-zero value counts as set: 5 checks a normal button, while an inverted one is checked
    // by 0. toggled is not emitted, so a device change neither writes back nor reaches a
    // ButtonGroup.
    checked_ = (inverted_ ? !e->value : e->value) != 0;
    blockSignals(was);
    update();
}

void ToggleButtonController::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    hovered_ = pressed_ = true;
    update();
    emit pressed();
}

// Qt delivers the second press of a fast pair as a double-click. Without this the release after it
// would find pressed_ false and the second click would be lost.
void ToggleButtonController::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void ToggleButtonController::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    emit mouseDrag();
    const bool inside = rect().contains(e->position().toPoint());
    // entered and leaved are sent only on crossing the edge, while mouseDrag goes out on every
    // move with the button held.
    if (inside != hovered_) {
        hovered_ = inside;
        if (inside) emit entered();
        else emit leaved();
    }
    update();
}

void ToggleButtonController::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    if (rect().contains(e->position().toPoint())) {
        // Flipped before the write because deviceValue() reads checked_: an inverted button going
        // from unchecked to checked writes 0.
        checked_ = !checked_;
        update();
        writeValue(deviceValue());
        emit toggled(checked_);
        emit clicked();
    }
    // Reached for a release outside too, which leaves the state alone but still emits released.
    pressed_ = false;
    update();
    emit released();
}

// ---- SimpleToggleButtonController

SimpleToggleButtonController::SimpleToggleButtonController(QWidget* parent,
                                                           const QPoint& position,
                                                           const QString& imagePath,
                                                           bool hasDisabledRow)
    : ToggleButtonController(parent, position, imagePath, hasDisabledRow, 2) {
    // Here the disabled look is a second column, not a row: a 60 by 40 picture gives a 30 by 20
    // button. The base constructor has set the full width, so it is halved.
    if (hasDisabledRow && !image_.isNull()) resize(image_.width() / 2, height());
}

void SimpleToggleButtonController::paint(QPainter& painter) {
    const int column = !isEnabled() && image_.width() > width() ? 1 : 0;
    drawRow(painter, checked_ ? 1 : 0, column);
    if (text_.isEmpty()) return;
    painter.setPen(checked_ ? QColor(255, 255, 255) : QColor(128, 128, 128));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void SimpleToggleButtonController::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || !rect().contains(e->position().toPoint()))
        return;
    checked_ = !checked_;
    // Sent before the write, unlike in the base class. If a ButtonGroup checks the button again in
    // its handler, deviceValue() below gives that restored state.
    emit toggled(checked_);
    update();
    writeValue(deviceValue());
}

// Two fast clicks flip the state twice, since the second press comes as a double-click.
void SimpleToggleButtonController::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

// ---- ButtonGroup

ButtonGroup::ButtonGroup(QObject* parent) : QObject(parent) {}

void ButtonGroup::addButton(ToggleButtonController* button) {
    // Adding a button twice would connect it twice and run each handler two times per signal. The
    // group does not own its buttons; their order of adding is their index.
    if (!button || buttons_.contains(button)) return;
    buttons_.append(button);
    connect(button, &ToggleButtonController::toggled, this, &ButtonGroup::slotBtnToggled);
    connect(button, &ToggleButtonController::pressed, this, &ButtonGroup::slotBtnPressed);
    connect(button, &ToggleButtonController::released, this, &ButtonGroup::slotBtnReleased);
}

int ButtonGroup::indexOf(QObject* button) const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] == button) return i;
    return -1;
}

void ButtonGroup::setCurrentButton(int index) {
    // current_ is not set here: toggled from setChecked does that through slotBtnToggled. A button
    // already checked emits nothing, and an index out of range is ignored.
    if (index >= 0 && index < buttons_.size()) buttons_[index]->setChecked(true);
}

void ButtonGroup::slotBtnToggled(bool) {
    // sender() is null when this is called directly, not by a signal; indexOf then gives -1 and
    // nothing happens.
    const int index = indexOf(sender());
    if (index < 0) return;
    ToggleButtonController* button = buttons_[index];
    if (index == current_) {
        // The current button was switched off by a click: it is checked again silently, so
        // buttonChanged is not emitted. current_ starts at 0, so checking the first button of a
        // new group also ends here.
        if (button->isChecked()) return;
        const bool was = button->blockSignals(true);
        button->setChecked(true);
        button->blockSignals(was);
        button->update();
        return;
    }
    if (current_ >= 0 && current_ < buttons_.size()) {
        ToggleButtonController* previous = buttons_[current_];
        // With button 0 current and button 2 clicked, button 0 is unchecked here and
        // buttonChanged(2) follows. Unblocked, its toggled(false) would come back into this slot
        // and make 0 current again.
        const bool was = previous->blockSignals(true);
        previous->setChecked(false);
        previous->blockSignals(was);
        previous->update();
    }
    // Set before the signal, so currentIndex() is already right in the handlers.
    current_ = index;
    emit buttonChanged(index);
}

void ButtonGroup::slotBtnPressed() {
    const int index = indexOf(sender());
    if (index >= 0) emit buttonPressed(index);
}

void ButtonGroup::slotBtnReleased() {
    const int index = indexOf(sender());
    if (index >= 0) emit buttonReleased(index);
}

}  // namespace xh::mixer
