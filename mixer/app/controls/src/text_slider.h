// A value field: shows the device's text for its value, steps with keys and wheel, drags with
// no end stop on the screen (the cursor is hidden and pinned), resets on a Control-click and
// takes typed text that the device memory service parses. GUI thread only.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "abstract_controller.h"
#include "custom_line_edit.h"

namespace xh::mixer {

class TextSliderController : public AbstractController {
    Q_OBJECT
public:
    TextSliderController(QWidget* parent, const QRect& geometry);
    ~TextSliderController() override;

    int value() const { return value_; }
    const QString& displayText() const { return text_; }
    NS_XHUtilities::CustomLineEdit* editor() const { return editor_.data(); }
    // A user change: written (with the send-level rule) and told through valueChanged.
    void setUserValue(int value);
    void step(int by);
    void openEditor();

    // Set by the owner after construction.
    QColor backgroundColor{46, 46, 46};
    QColor textColor{255, 255, 255};
    QColor disabledTextColor;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int minimum = 0;  // used while unbound
    int maximum = 127;
    int maxLength = 6;

signals:
    void valueChanged(int);

public slots:
    void slotEditingFinished();

protected:
    void paint(QPainter& painter) override;
    void paramChanged(ParamChangeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void limits(int* lo, int* hi) const;

    int value_ = 0;
    QString text_ = QStringLiteral("0");
    QPointer<NS_XHUtilities::CustomLineEdit> editor_;
    bool dragging_ = false;
    int startValue_ = 0;
    double movement_ = 0;
    QPoint pressGlobal_;
    int lastY_ = 0;
    int wheelRemainder_ = 0;
};

}  // namespace xh::mixer
