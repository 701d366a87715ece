// Picture buttons bound to a device value, and the radio logic over toggle buttons.
// The picture holds the states as rows of equal height: 0 normal, 1 checked, 2 pressed,
// 3 disabled (when the button is made with a disabled row). GUI thread only.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include "abstract_controller.h"

namespace xh::mixer {

class PictureButton : public AbstractController {
    Q_OBJECT
public:
    const QString& text() const { return text_; }
    void setText(const QString& text) {
        text_ = text;
        update();
    }
    bool hasDisabledRow() const { return hasDisabledRow_; }

protected:
    PictureButton(QWidget* parent, const QPoint& position, const QString& imagePath,
                  bool hasDisabledRow, int rows);
    void drawRow(QPainter& painter, int row, int column = 0);

    QImage image_;
    bool hasDisabledRow_;
    QString text_;
};

class PushButtonController : public PictureButton {
    Q_OBJECT
public:
    PushButtonController(QWidget* parent, const QPoint& position, const QString& imagePath,
                         bool hasDisabledRow);
    bool isPressed() const { return pressed_; }

signals:
    void clicked();
    void clicked(xh::mixer::PushButtonController*);
    void pressed();
    void released();

protected:
    void paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

class ToggleButtonController : public PictureButton {
    Q_OBJECT
public:
    ToggleButtonController(QWidget* parent, const QPoint& position, const QString& imagePath,
                           bool hasDisabledRow);
    bool isChecked() const { return checked_; }
    // Stores the state, emits toggled when it changed, repaints.
    void setChecked(bool checked);
    bool isInverted() const { return inverted_; }
    void setInverted(bool inverted) { inverted_ = inverted; }

signals:
    void pressed();
    void released();
    void toggled(bool);
    void entered();
    void leaved();
    void clicked();
    void mouseDrag();

protected:
    ToggleButtonController(QWidget* parent, const QPoint& position, const QString& imagePath,
                           bool hasDisabledRow, int rows);
    void paint(QPainter& painter) override;
    void paramChanged(ParamChangeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The device value of a checked state.
    int deviceValue() const { return (inverted_ ? !checked_ : checked_) ? 1 : 0; }

    bool checked_ = false;
    bool inverted_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
};

// One picture cell: rows unchecked and checked; a second column is the disabled look when the
// picture is wider than the button. Flips on the press and emits only toggled.
class SimpleToggleButtonController : public ToggleButtonController {
    Q_OBJECT
public:
    SimpleToggleButtonController(QWidget* parent, const QPoint& position,
                                 const QString& imagePath, bool hasDisabledRow);

protected:
    void paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
};

// Keeps toggle buttons exclusive; the current button cannot be switched off by clicking it.
class ButtonGroup : public QObject {
    Q_OBJECT
public:
    explicit ButtonGroup(QObject* parent = nullptr);
    virtual void addButton(ToggleButtonController* button);
    QList<ToggleButtonController*> buttons() const { return buttons_; }
    void setCurrentButton(int index);
    int currentIndex() const { return current_; }
    int indexOf(QObject* button) const;

signals:
    void buttonChanged(int);
    void buttonPressed(int);
    void buttonReleased(int);

public slots:
    void slotBtnPressed();
    void slotBtnReleased();
    void slotBtnToggled(bool checked);

private:
    QList<ToggleButtonController*> buttons_;
    int current_ = 0;
};

}  // namespace xh::mixer
