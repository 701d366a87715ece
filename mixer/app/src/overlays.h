// Covers laid over parts of the window, and the mixer's message box.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QWidget>

namespace xh::mixer {

// A coloured cover with an optional white, centred text.
class MaskWidget : public QWidget {
    Q_OBJECT
public:
    MaskWidget(QWidget* parent, const QRect& rect, const QColor& colour, const QString& text = {});
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Takes the mouse presses that land on it; transparent for an invalid colour.
class IgnoreMouseWidget : public QWidget {
    Q_OBJECT
public:
    IgnoreMouseWidget(QWidget* parent, const QRect& rect, const QColor& colour = {});

protected:
    void mousePressEvent(QMouseEvent*) override {}
};

// Titled with the program's name, fixed size and wide enough to show that title; without a
// given default the last accept-role button in flag order is the default.
class MyMessageBox : public QMessageBox {
    Q_OBJECT
public:
    MyMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 QMessageBox::StandardButtons buttons,
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    static QMessageBox::StandardButton question(QWidget* parent, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton = NoButton);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton = NoButton);
    static QMessageBox::StandardButton showModal(QMessageBox::Icon icon, QWidget* parent,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);
    // The least width of a box whose title bar shows `title` whole.
    static int minimumTitleBarWidth(const QString& title, const QFont& font);
};

}  // namespace xh::mixer
