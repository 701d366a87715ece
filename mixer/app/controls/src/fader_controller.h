// The vertical level fader of the strips: a knob picture sliding along the control's height,
// the element's maximum at the top. GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>

#include "abstract_controller.h"

namespace xh::mixer {

class FaderController : public AbstractController {
    Q_OBJECT
public:
    FaderController(QWidget* parent, const QRect& geometry, const QString& knobImagePath);

    // Stores and announces a new value; a user value is written to the device too.
    void setValue(int value, bool fromUser);
    int value() const { return value_; }
    int knobOffset() const { return offset_; }
    int travel() const { return travel_; }

    // The element's range, 0..127 when the query fails.
    void range(int* minimum, int* maximum) const;
    int mirror(int v) const;
    int positionFromValue(int v) const;
    int valueFromPosition(int pos) const;
    int clampValue(int v) const;
    // Knob offset of a value and value at a knob offset.
    int offsetOf(int v) const { return positionFromValue(mirror(v)); }
    int valueAt(int offset) const { return mirror(valueFromPosition(offset)); }
    void jumpTo(int offset);

    // 0: only a press on the knob drags; 1: a press on the track jumps the knob there.
    int clickMode = 0;

signals:
    void clicked();
    void pressed();
    void released();
    void valueChanged(int);
    void doubleClicked();

protected:
    void paint(QPainter& painter) override;
    void paramChanged(ParamChangeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QRect knobRect() const;
    void moveKnob(int offset);
    void fineDrag(const QPoint& pos);
    void fineBounds(int* topRow, int* bottomRow) const;
    bool fineAllowed(int row, int topRow, int bottomRow) const;

    QImage knob_;
    int travel_ = 0;
    int offset_ = 0;
    int value_ = 0;
    bool dragging_ = false;
    int grab_ = 0;
    bool pressedOutsideKnob_ = false;
    bool fineMode_ = false;
    double startValue_ = 0;
    double fineValue_ = 0;
    int lastRow_ = 0;
    QPoint pressPoint_{-1, -1};
    QPoint anchor_;
    int wheelRemainder_ = 0;
};

}  // namespace xh::mixer
