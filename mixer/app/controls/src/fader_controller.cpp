/*
 * Turns mouse, wheel and key input into values of a vertical fader and draws its knob at the
 * matching offset. User input ends in setValue, which writes to the device. A bound fader's knob
 * then moves only when paramChanged reports the value back, while an unbound one moves at once.
 * Holding Shift while dragging switches to a fine drag at half speed, which keeps its own
 * fractional value until Shift or the button is released.
 */
#include "fader_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

#include "mixer_util.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {

constexpr int kFallbackMinimum = 0;
constexpr int kFallbackMaximum = 127;
constexpr int kWheelStep = 120;
// Shift's key code; every key code holding all of its bits ends the fine drag.
constexpr int kModifierKeyBits = 0x01000020;

}  // namespace

FaderController::FaderController(QWidget* parent, const QRect& geometry,
                                 const QString& knobImagePath)
    : AbstractController(parent) {
    if (!knobImagePath.isEmpty()) knob_.load(knobImagePath);
    setFocusPolicy(Qt::ClickFocus);
    setGeometry(geometry);
    // Needs the loaded knob: the travel is the height left over for its top edge to move in.
    // Without a picture it is the whole height.
    travel_ = geometry.height() - knob_.height();
    offset_ = offsetOf(value_);
}

void FaderController::range(int* minimum, int* maximum) const {
    if (!valueRange(minimum, maximum)) {
        *minimum = kFallbackMinimum;
        *maximum = kFallbackMaximum;
    }
}

// Gives the distance below the maximum: in the range 0 to 127, 27 becomes 100.
int FaderController::mirror(int v) const {
    int lo = 0, hi = 0;
    range(&lo, &hi);
    // Saturated: a value far outside the range stays outside on the mirrored side.
    return int(std::clamp<int64_t>(int64_t(hi) - v, INT32_MIN, INT32_MAX));
}

int FaderController::positionFromValue(int v) const {
    int lo = 0, hi = 0;
    range(&lo, &hi);
    const int span = travel_;
    if (span <= 0 || v < lo || hi <= lo) return 0;
    if (v > hi) return span;
    // Unsigned integer arithmetic, rounded to the nearest pixel; 64 bits keep the products.
    const uint64_t range = uint64_t(int64_t(hi) - lo);
    const uint64_t p = uint64_t(int64_t(v) - lo);
    const uint64_t s = uint64_t(span);
    // Large ranges are scaled down by 8192 first and the result is cut off, not rounded. The
    // maximum still lands exactly on the full travel.
    if (range > 524287) return int(((p / 8192) * s) / (range / 8192));
    if (range > s) return int((2 * p * s + range) / (2 * range));
    // Splits the travel into whole pixels per step and a rounded rest. For a range of 10, a travel
    // of 105 and p = 3 it is 30 + 40 / 20 = 32, the exact 31.5 rounded up.
    return int(p * (s / range) + (2 * p * (s % range) + range) / (2 * range));
}

int FaderController::valueFromPosition(int pos) const {
    int lo = 0, hi = 0;
    range(&lo, &hi);
    const int span = travel_;
    if (span <= 0 || pos <= 0) return lo;
    if (pos >= span) return hi;
    const uint64_t range = uint64_t(int64_t(hi) - lo);
    const uint64_t p = uint64_t(pos);
    const uint64_t s = uint64_t(span);
    if (range < s) return lo + int((2 * p * range + s) / (2 * s));
    // The same split the other way: range 127, travel 100 and position 50 give 50 + 2800 / 200 =
    // 64.
    return lo + int(p * (range / s) + (2 * p * (range % s) + s) / (2 * s));
}

int FaderController::clampValue(int v) const {
    int lo = 0, hi = 0;
    range(&lo, &hi);
    // std::clamp requires ordered bounds, so a maximum below the minimum is raised to it.
    return std::clamp(v, lo, std::max(lo, hi));
}

// Does not limit `v`; callers bring it into range. The link step comes before the comparison, so
// even a user move that leaves the value as it was restores the link.
void FaderController::setValue(int v, bool fromUser) {
    if (fromUser && deviceWritable() && element() == client::ChSendMixBus1Level) {
        // Moving an input fader takes it back into the fader link.
        client::IXHQuorvel* memory = boundMemory();
        int32_t link = 0;
        memory->GetValue(client::ChFaderLinkOnf, channel(), &link, 0);
        if (link == 0) memory->SetValue(client::ChFaderLinkOnf, channel(), 1, 0, 0, true);
    }
    if (v == value_) return;
    value_ = v;
    if (fromUser) writeValue(v);
    // A bound fader moves when the device memory tells the change back.
    if (!isBound()) moveKnob(offsetOf(v));
    emit valueChanged(v);
}

void FaderController::moveKnob(int offset) {
    if (offset == offset_) return;
    offset_ = offset;
    update();
}

void FaderController::jumpTo(int offset) {
    setValue(valueAt(std::clamp(offset, 0, std::max(0, travel_))), true);
}

// Sets the value directly instead of through setValue, so a change coming from the device is
// neither written back nor signalled.
void FaderController::paramChanged(ParamChangeEvent* e) {
    value_ = e->value;
    moveKnob(offsetOf(value_));
}

QRect FaderController::knobRect() const {
    return QRect(rect().left(), rect().top() + offset_, knob_.width(), knob_.height());
}

void FaderController::paint(QPainter& painter) {
    if (knob_.isNull()) return;
    painter.drawImage(knobRect().topLeft(), knob_, QRect(0, 0, knob_.width(), knob_.height()));
}

void FaderController::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    const QPoint pos = e->position().toPoint();
    const bool onKnob = knobRect().contains(pos);
    // In mode 1 a press on the knob grabs it as in mode 0, and a press on the track jumps.
    const int mode = clickMode == 1 && onKnob ? 0 : clickMode;
    pressedOutsideKnob_ = !onKnob;
    if (mode == 0 && !onKnob) return;
    dragging_ = true;
    const int mods = keyboardModifiers();
    if (mods == Qt::ShiftModifier) {
        // Only marks where the fine drag is anchored; the value stays until the pointer moves.
        pressPoint_ = pos;
        return;
    }
    if (mods == Qt::ControlModifier) {
        int initial = 0;
        if (initialValue(&initial)) setValue(initial, true);
        dragging_ = false;
        return;
    }
    if (mode == 0) {
        grab_ = pos.y() - offset_;
    } else if (!fineMode_) {
        // Centres the knob on the pointer: a press at 60 with a knob 20 high gives offset 50, and
        // the drag goes on from the knob's middle.
        jumpTo(pos.y() - knob_.height() / 2);
        grab_ = knob_.height() / 2;
    } else {
        fineValue_ = value_;
        grab_ = pos.y() - offset_;
    }
}

void FaderController::mouseMoveEvent(QMouseEvent* e) {
    if (!isEnabled() || !dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint pos = e->position().toPoint();
    if (keyboardModifiers() == Qt::ShiftModifier)
        fineDrag(pos);
    else
        jumpTo(pos.y() - grab_);
}

// Finds the pointer rows at which the fine drag reaches either end. With 0 to 127 over 127 pixels,
// k is 0.5, so from value 100 the top row lies 54 above the anchor and the bottom row 200 below.
// It divides by the travel and the range, so fineDrag calls it only after checking both.
void FaderController::fineBounds(int* topRow, int* bottomRow) const {
    int lo = 0, hi = 0;
    range(&lo, &hi);
    const double k = double(hi - lo) / travel_ * 0.5;
    *topRow = anchor_.y() - int((hi - startValue_) / k);
    *bottomRow = anchor_.y() + int((startValue_ - lo) / k);
}

bool FaderController::fineAllowed(int row, int topRow, int bottomRow) const {
    int lo = 0, hi = 0;
    range(&lo, &hi);
    // A value pinned at an end waits for the pointer to come back to where it got there.
    if ((fineValue_ >= hi && row >= topRow) || (fineValue_ <= lo && row <= bottomRow)) return true;
    return fineValue_ != lo && fineValue_ != hi;
}

void FaderController::fineDrag(const QPoint& pos) {
    if (!fineMode_) {
        // The first move sets the starting row, so it changes nothing by itself. If Shift went
        // down during the drag there is no press point, and the present position becomes the
        // anchor.
        lastRow_ = pos.y();
        fineMode_ = true;
        startValue_ = fineValue_ = value_;
        anchor_ = pressPoint_ != QPoint(-1, -1) ? pressPoint_ : pos;
    }
    int lo = 0, hi = 0;
    range(&lo, &hi);
    if (travel_ <= 0 || hi <= lo) return;
    const double k = double(hi - lo) / travel_ * 0.5;
    int top = 0, bottom = 0;
    fineBounds(&top, &bottom);
    if (!fineAllowed(pos.y(), top, bottom)) return;
    const int delta = pos.y() - lastRow_;
    if (delta < 0) fineValue_ += k * -delta;
    else if (delta > 0) fineValue_ -= k * delta;
    fineValue_ = std::clamp(fineValue_, double(lo), double(hi));
    // At an end the row is set to where that end was reached, so pointer travel beyond it does not
    // count on the way back.
    lastRow_ = fineValue_ == hi ? top : fineValue_ == lo ? bottom : pos.y();
    // Half steps stay in fineValue_: at k = 0.5 one pixel up from 100 still sends 100, the second
    // sends 101.
    setValue(int(fineValue_), true);
}

void FaderController::mouseReleaseEvent(QMouseEvent* e) {
    fineMode_ = false;
    if (isEnabled() && dragging_ && e->button() == Qt::LeftButton) {
        pressPoint_ = QPoint(-1, -1);
        dragging_ = false;
    }
}

void FaderController::mouseDoubleClickEvent(QMouseEvent* e) {
    // The first press on the track may already have brought the knob under the pointer, so its
    // position alone cannot tell the two cases apart.
    if (e->button() == Qt::LeftButton && isEnabled() && knobRect().contains(e->position().toPoint())) {
        // Quick presses on the track keep jumping the knob rather than resetting the fader.
        if (pressedOutsideKnob_)
            mousePressEvent(e);
        else
            emit doubleClicked();
    }
    pressedOutsideKnob_ = false;
}

void FaderController::wheelEvent(QWheelEvent* e) {
    if (isEnabled() && rect().contains(e->position().toPoint())) {
        const int total = e->angleDelta().y() + wheelRemainder_;
        // Carries partial notches over: three turns of 50 make one step and leave 30.
        wheelRemainder_ = total % kWheelStep;
        setValue(clampValue(value_ + total / kWheelStep), true);
    }
    setFocus(Qt::OtherFocusReason);
    e->accept();
}

void FaderController::keyPressEvent(QKeyEvent* e) {
    int step = 0;
    switch (e->key()) {
    case Qt::Key_Up: step = 1; break;
    case Qt::Key_Down: step = -1; break;
    case Qt::Key_PageUp: step = 10; break;
    case Qt::Key_PageDown: step = -10; break;
    default: break;
    }
    if (step) setValue(clampValue(value_ + step), true);
    e->accept();
}

void FaderController::keyReleaseEvent(QKeyEvent* e) {
    if ((e->key() & kModifierKeyBits) == kModifierKeyBits) fineMode_ = false;
    e->accept();
}

}  // namespace xh::mixer
