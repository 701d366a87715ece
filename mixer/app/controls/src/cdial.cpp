/*
 * Turns mouse, wheel and key input into slider values and shows the value as one cell of a picture
 * grid. Pointer positions become angles measured from the minimum position, angles become values,
 * and a change made through setValue comes back through valueChanged to valueChange, which redraws
 * rendering_; a paint event then copies that pixmap. A drag runs as beginDrag, dragTo for the
 * moves, then endDrag, sharing lastAngle_, lastPoint_ and a baseline for the mouse mode. Fine mode
 * can switch in mid-drag, so setFineMode and restart_ renew the baselines that the new state
 * reads.
 */
#include "cdial.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "mixer_util.h"

namespace xh::mixer {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace

CDialTip::CDialTip(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setBrush(QPalette::All, backgroundRole(), QBrush(QColor(255, 255, 60)));
    p.setBrush(QPalette::All, foregroundRole(), QBrush(QColor(0, 0, 0)));
    setPalette(p);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hide();
}

CDial::CDial(QWidget* parent) : QAbstractSlider(parent) {
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QAbstractSlider::valueChanged, this, &CDial::valueChange);
}

// The tip is a child of the dial's parent, so it would outlive the dial without this. If the
// parent deleted it first, the QPointer is null and the delete does nothing.
CDial::~CDial() { delete tip_.data(); }

// Folds an angle into one turn: 390 gives 30 and -30 gives 330. An exact negative multiple such as
// -360 gives 360, not 0.
double CDial::wrap(double degrees) {
    return degrees < 0 ? 360.0 - std::fmod(-degrees, 360.0) : std::fmod(degrees, 360.0);
}

void CDial::setCombinedImage(const QPixmap& image) {
    combinedImage_ = image;
    updateDial();
}

void CDial::setNSubImages(int n) {
    nSubImages_ = n;
    updateDial();
}

void CDial::setNImageCategories(int n) {
    nImageCategories_ = n;
    updateDial();
}

void CDial::setDisabledImageIndex(int index) {
    disabledImageIndex_ = index;
    updateDial();
}

void CDial::setInverted(bool on) {
    inverted_ = on;
    updateDial();
}

void CDial::setNumberToolTip(bool on) {
    if (on && !tip_) {
        tip_ = new CDialTip(parentWidget());
        tip_->resize(40, 16);
    } else if (!on && tip_) {
        // Deleting the tip also nulls the QPointer, so numberToolTip() reads false afterwards.
        delete tip_.data();
    }
}

// Shifting by 180 before and after the wrap keeps the angle within half a turn of 0: 200 becomes
// -160. No redraw follows because frameIndex works from the value, not from the angles.
void CDial::setMinimumDegree(double degrees) { minimumDegree_ = wrap(degrees + 180) - 180; }

void CDial::setMaximumDegree(double degrees) { maximumDegree_ = wrap(degrees + 180) - 180; }

// The atan2 arguments make 0 point straight up and angles grow clockwise. The dead zone is split
// between both ends: with -150 to 150 the sweep is 300, straight up gives 150, and a point just
// left of the bottom gives about -29, which angleToValue clamps to the minimum.
double CDial::angleAt(const QPointF& point) const {
    const double theta =
        std::atan2(point.x() - width() / 2.0, height() / 2.0 - point.y()) * kDegreesPerRadian;
    const double deadZone = 360.0 - sweep();
    return wrap(theta - minimumDegree_ + deadZone / 2) - deadZone / 2;
}

double CDial::valueToAngle(int value) const {
    const double r = range();
    if (r == 0) return 0;
    return wrap((double(value) - minimum()) * sweep() / r);
}

// The quotient reduces to r * a / w, and adding 0.5 before trunc rounds it to the nearest value.
// With 0 to 100 over 300 degrees, 152 degrees gives 50.67, so 51. An empty range or sweep returns
// the minimum before any division by zero.
int CDial::angleToValue(double angle) const {
    const double r = range();
    const double w = sweep();
    if (r == 0 || w <= 0) return minimum();
    const double a = std::clamp(angle, 0.0, w);
    // In doubles: a range as wide as int's would overflow it.
    const double v = minimum() + std::trunc((r + 1) * a / (w + w / r) + 0.5);
    return int(std::min(v, double(maximum())));
}

// Splits the range evenly over the enabled rows. With 0 to 100 and 50 rows each row covers 2
// values: 99 gives row 49, and 100 would give 50 but is clamped to 49. A disabled row at index 0
// shifts the others down by one.
int CDial::frameIndex() const {
    const int d = disabledImageIndex_ >= 0 ? 1 : 0;
    const int n = nSubImages_ - d;
    if (n <= 0) return -1;
    const double r = range();
    int k = r == 0 ? 0 : int(std::clamp((double(value()) - minimum()) / (r / n), 0.0, double(n - 1)));
    k = std::clamp(k, 0, n - 1);
    const int first = disabledImageIndex_ == 0 ? 1 : 0;
    return inverted_ ? first + (n - 1 - k) : first + k;
}

void CDial::setCurrentImage(int id) {
    if (id < 0 || id >= nImageCategories_) return;
    currentImage_ = id;
    updateDial();
}

void CDial::valueChange(int) {
    updateDial();
    if (tip_) tip_->setText(QString::number(value()));
}

// Draws into a transparent pixmap of the widget's current size. The inner scope ends the painter
// before the pixmap is copied to rendering_, since a pixmap must not be copied while it is being
// painted on.
void CDial::updateDial() {
    QPixmap pixmap(size());
    pixmap.fill(QColor(0, 0, 0, 0));
    {
        QPainter painter(&pixmap);
        painter.setFont(font());
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        drawFrame(painter);
    }
    rendering_ = pixmap;
    update();
}

// Columns are image categories and rows are value steps, so a 40 by 2000 picture with 1 category
// and 50 rows has 40 by 40 cells. The cell is drawn unscaled at the top left.
void CDial::drawCell(QPainter& painter, int column, int row) const {
    if (row < 0 || row >= nSubImages_ || combinedImage_.isNull()) return;
    if (nImageCategories_ <= 0 || nSubImages_ <= 0) return;
    const int w = combinedImage_.width() / nImageCategories_;
    const int h = combinedImage_.height() / nSubImages_;
    painter.drawPixmap(QPoint(0, 0), combinedImage_, QRect(w * column, h * row, w, h));
}

void CDial::drawFrame(QPainter& painter) {
    if (isEnabled() || disabledImageIndex_ < 0) {
        const int row = frameIndex();
        if (row >= 0 && row < nSubImages_ && !combinedImage_.isNull())
            drawCell(painter, currentImage_, row);
    } else {
        drawCell(painter, currentImage_, disabledImageIndex_);
    }
}

bool CDial::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Polish:
        polishHook();
        return true;
    case QEvent::Paint: {
        QPainter painter(this);
        painter.drawPixmap(0, 0, rendering_);
        // The painter has to end before the event goes on, because a paintEvent reached from there
        // may open its own painter on this widget.
        painter.end();
        return QWidget::event(e);
    }
    case QEvent::ToolTipChange:
        setAccessibleName(toolTip());
        break;
    default:
        break;
    }
    return QAbstractSlider::event(e);
}

void CDial::setFineMode(bool on) {
    if (fineMode_ == on) return;
    // Fine dragging in the circular modes moves its own angle, so it starts from the current value
    // rather than from the pointer.
    if (on && pressed_ && (mouseMode == 0 || mouseMode == 1)) fineAngle_ = valueToAngle(value());
    restart_ = true;
    fineMode_ = on;
}

// Shift must be the only modifier held: Shift with Control switches fine mode off.
void CDial::followModifiers() { setFineMode(keyboardModifiers() == Qt::ShiftModifier); }

void CDial::mousePressEvent(QMouseEvent* e) {
    if (keyboardModifiers() == Qt::ControlModifier) {
        emit resetToDefault();
        return;
    }
    // Must precede beginDrag, which chooses its baseline by fineMode_.
    followModifiers();
    if (e->button() == Qt::LeftButton) {
        beginDrag(e->position().toPoint());
        pressed_ = true;
    }
    restart_ = false;
}

void CDial::mouseReleaseEvent(QMouseEvent* e) {
    followModifiers();
    if (e->button() == Qt::LeftButton) {
        pressed_ = false;
        endDrag();
    }
    restart_ = false;
}

void CDial::mouseMoveEvent(QMouseEvent* e) {
    followModifiers();
    if ((e->buttons() & Qt::LeftButton) && pressed_) dragTo(e->position().toPoint());
    restart_ = false;
}

QPoint CDial::centre() const {
    const QRect r = rect();
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

// Reads the position back after the move, so the next delta starts from where the cursor really is
// even if it did not reach the centre exactly.
void CDial::pinCursor() {
    const QPoint target = mapToGlobal(centre());
    if (QCursor::pos() != target) QCursor::setPos(target);
    lastPoint_ = mapFromGlobal(QCursor::pos());
}

// Only the absolute mode without fine mode changes the value on the press itself. The other cases
// just record where the value stood, so the knob waits for movement.
void CDial::beginDrag(const QPoint& p) {
    const double a = angleAt(p);
    if (fineMode_) {
        if (mouseMode == 0 || mouseMode == 1) fineAngle_ = valueToAngle(value());
        else if (mouseMode == 2) pressValue_ = value();
    } else if (mouseMode == 0) {
        setValue(angleToValue(a));
    } else if (mouseMode == 1) {
        relativeOffset_ = a - valueToAngle(value());
    } else if (mouseMode == 2) {
        pressValue_ = value();
    }
    lastAngle_ = a;
    lastPoint_ = p;
    linearAccumulator_ = 0;
    if (mouseMode == 2) {
        setCursor(Qt::BlankCursor);
        cursorHidden_ = true;
        savedCursor_ = mapToGlobal(p);
        pinCursor();
    }
}

// Pulls the accumulator back to the range end when it overshoots, so reversing takes effect at
// once. With a maximum of 100, a press at 90, speed 1 and a movement of 30, it is cut to 10, and
// moving back 5 gives 95.
void CDial::linearStep(double movement) {
    linearAccumulator_ += movement;
    double v = linearAccumulator_ * linearSpeed_ + pressValue_;
    if (linearSpeed_ != 0) {
        if (v < minimum()) {
            linearAccumulator_ = double(minimum() - pressValue_) / linearSpeed_;
            v = linearAccumulator_ * linearSpeed_ + pressValue_;
        }
        if (v > maximum()) linearAccumulator_ = double(maximum() - pressValue_) / linearSpeed_;
    }
    setValue(int(linearSpeed_ * linearAccumulator_) + pressValue_);
}

void CDial::dragTo(const QPoint& p) {
    const double r = range();
    // Small ranges need more travel per value: at 0.125 and speed 1, a range of 8 takes 64 pixels
    // instead of 8.
    const double step = r <= 8 ? 0.125 : r <= 16 ? 0.25 : r <= 32 ? 0.5 : 1.0;
    double a = angleAt(p);
    const double w = sweep();
    if (fineMode_) {
        // Shortest signed turn since the last move: from 290 to -25 is +45, not -315. At
        // magnification 0.25 that adds 11.25 degrees.
        const double delta = wrap(a - lastAngle_ + 180) - 180;
        fineAngle_ = std::clamp(fineAngle_ + delta * magnification_, 0.0, w);
    }
    // Continuous across the dead zone: no jump from one end to the other.
    a = wrap(a - lastAngle_ + 180) + lastAngle_ - 180;
    // Movement to the right and movement upwards both raise the value.
    const double h = (p.x() - lastPoint_.x()) + (lastPoint_.y() - p.y());
    if (fineMode_) {
        if (mouseMode == 0 || mouseMode == 1) setValue(angleToValue(fineAngle_));
        else if (mouseMode == 2) linearStep(h * step * magnification_);
    } else if (mouseMode == 0) {
        setValue(angleToValue(a));
    } else if (mouseMode == 1) {
        // Fine mode has just changed, so the old offset no longer fits the value. A new one makes
        // this move leave the value as it is.
        if (restart_) {
            a = angleAt(p);
            relativeOffset_ = a - valueToAngle(value());
        }
        setValue(angleToValue(a - relativeOffset_));
    } else if (mouseMode == 2) {
        linearStep(h * step);
    }
    // Kept unwrapped, so it can pass 360. Turning beyond an end must be undone by the same amount
    // before the value leaves that end.
    lastAngle_ = a;
    if (mouseMode == 2) pinCursor();
    else lastPoint_ = p;
}

void CDial::endDrag() {
    if (!cursorHidden_) return;
    if (QCursor::pos() != savedCursor_) QCursor::setPos(savedCursor_);
    unsetCursor();
    cursorHidden_ = false;
}

void CDial::stepBy(qint64 steps) {
    // Limited to the range before it meets int, so a step past an end never wraps around.
    setValue(int(std::clamp(qint64(value()) + steps, qint64(minimum()), qint64(maximum()))));
}

void CDial::wheelEvent(QWheelEvent* e) {
    if (isEnabled() && rect().contains(e->position().toPoint())) {
        wheelAccumulator_ = int(std::clamp(qint64(wheelAccumulator_) + e->angleDelta().y(),
                                           qint64(INT_MIN), qint64(INT_MAX)));
        stepBy(wheelAccumulator_ / 120);
        // The remainder carries over for wheels that report less than a full notch: three deltas
        // of 50 make 150, which is one step with 30 left.
        wheelAccumulator_ %= 120;
    }
    setFocus(Qt::OtherFocusReason);
    e->accept();
}

void CDial::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: stepBy(-qint64(singleStep())); break;
    case Qt::Key_Up:
    case Qt::Key_Right: stepBy(singleStep()); break;
    case Qt::Key_PageUp: stepBy(pageStep()); break;
    case Qt::Key_PageDown: stepBy(-qint64(pageStep())); break;
    case Qt::Key_Shift: setFineMode(true); break;
    default: QAbstractSlider::keyPressEvent(e); break;
    }
}

void CDial::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Shift) setFineMode(false);
    else QWidget::keyReleaseEvent(e);
}

void CDial::enterEvent(QEnterEvent*) {
    if (!tip_) return;
    // Uses geometry(), not rect(), because the tip is a sibling of the dial and is placed in the
    // parent's coordinates.
    tip_->move(geometry().left(), geometry().bottom());
    tip_->setText(QString::number(value()));
    tip_->show();
    tip_->raise();
}

void CDial::leaveEvent(QEvent*) {
    if (tip_) tip_->hide();
}

}  // namespace xh::mixer
