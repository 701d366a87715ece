/*
 * Plain covers for parts of a window, and a message box that picks its own default button and
 * minimum width. Both covers get their colour through the palette. The static question and warning
 * calls end in showModal, which builds a box on the stack, runs it and turns the outcome into a
 * standard button.
 */
#include "overlays.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

namespace xh::mixer {

namespace {

// Qt paints this background before paintEvent runs, so MaskWidget draws only its text and
// IgnoreMouseWidget needs no painting at all.
void fillWith(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    p.setBrush(QPalette::All, widget->backgroundRole(), QBrush(colour));
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

}  // namespace

MaskWidget::MaskWidget(QWidget* parent, const QRect& rect, const QColor& colour, const QString& text)
    : QWidget(parent), text_(text) {
    fillWith(this, colour);
    setGeometry(rect);
}

void MaskWidget::paintEvent(QPaintEvent*) {
    // The default text is a null string, which leaves a plain cover.
    if (text_.isNull()) return;
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, text_);
}

IgnoreMouseWidget::IgnoreMouseWidget(QWidget* parent, const QRect& rect, const QColor& colour)
    : QWidget(parent) {
    if (colour.isValid()) fillWith(this, colour);
    setGeometry(rect);
}

MyMessageBox::MyMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                           QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton defaultButton)
    : QMessageBox(icon, QStringLiteral("Tarnmix XH-LN4"), text, buttons, parent,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    // Each standard button is one bit, so shifting visits them in flag order. A later match
    // replaces an earlier one: Ok with Save and no given default ends on Save. Yes with No has no
    // accept-role button, so nothing is set here and the choice stays with Qt.
    for (uint32_t b = QMessageBox::Ok; b <= QMessageBox::RestoreDefaults; b <<= 1) {
        const auto flag = QMessageBox::StandardButton(b);
        if (!(buttons & flag)) continue;
        const bool chosen = defaultButton != QMessageBox::NoButton
                                ? defaultButton == flag
                                : buttonRole(button(flag)) == QMessageBox::AcceptRole;
        if (chosen) setDefaultButton(flag);
    }
    // As wide as a window manager's title bar needs to show the whole title (in a title font up
    // to half as wide again as the box's) beside its buttons; a short text would cut it.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addItem(new QSpacerItem(minimumTitleBarWidth(windowTitle(), font()), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

int MyMessageBox::minimumTitleBarWidth(const QString& title, const QFont& font) {
    constexpr int kTitleBarButtons = 128;  // icon, minimise, maximise and close of a title bar
    // A title 100 pixels wide gives 100 * 3 / 2 + 128 = 278.
    return QFontMetrics(font).horizontalAdvance(title) * 3 / 2 + kTitleBarButtons;
}

QMessageBox::StandardButton MyMessageBox::question(QWidget* parent, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) {
    return showModal(QMessageBox::Question, parent, text, buttons, defaultButton);
}

QMessageBox::StandardButton MyMessageBox::warning(QWidget* parent, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
    return showModal(QMessageBox::Warning, parent, text, buttons, defaultButton);
}

QMessageBox::StandardButton MyMessageBox::showModal(QMessageBox::Icon icon, QWidget* parent,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    MyMessageBox box(parent, icon, text, buttons, defaultButton);
    const int result = box.exec();
    // A result of -1 is reported as Cancel, even when the box offers no Cancel button, so callers
    // must be ready for that answer.
    if (result == -1) return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

}  // namespace xh::mixer
