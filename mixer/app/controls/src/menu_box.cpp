/*
 * Shows a column of rows and turns mouse and keys into one chosen index. A press arrives through
 * the event filter, which grabs the mouse, arms the box and highlights the row; a release over a
 * row while armed calls itemClicked, which emits the signals and closes. Keys take the same exit
 * through activateCurrent. currentIndex_ and the rows' highlighted flags describe the same state
 * and must change together, as setCurrentIndex and moveHighlight do.
 */
#include "menu_box.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace xh::mixer {

namespace {

// Rows moved by one page key, whatever the height of the box.
constexpr int kPageRows = 5;

}  // namespace

bool MenuBox::MyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::MouseButtonPress) {
        box_->filteredPress(static_cast<QMouseEvent*>(event));
        // Returning true ends delivery, so the box's mousePressEvent is not called for a press.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

MenuBox::MenuBox(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    setAutoFillBackground(true);
    // Without tracking, move events would come only with a button held and hovering would not
    // highlight.
    setMouseTracking(true);
    setFocus();
    filter_ = new MyEventFilter(this);
    installEventFilter(filter_);
}

// The pointer is cleared so that a repeated call does nothing.
void MenuBox::removePressFilter() {
    if (!filter_) return;
    removeEventFilter(filter_);
    delete filter_;
    filter_ = nullptr;
}

MenuBox::~MenuBox() {
    // Emitted before the rows are freed, so a directly connected receiver can still read them.
    emit destroyMenuBox();
    qDeleteAll(items_);
}

// The box takes ownership and deletes the row in its destructor, so a row must come from new and
// be added once. Its index is its place in the order of adding.
void MenuBox::addItem(MenuBoxItem* item) {
    if (item) items_.append(item);
}

// Silent variant for the owner: no signal and no repaint. -1 clears the highlight; other indexes
// outside the list are ignored.
void MenuBox::setCurrentIndex(int index) {
    if (index >= items_.size() || index < -1) return;
    if (currentIndex_ >= 0 && currentIndex_ < items_.size())
        items_[currentIndex_]->highlighted = false;
    if (index >= 0) items_[index]->highlighted = true;
    currentIndex_ = index;
}

int MenuBox::rowAt(const QPoint& point) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i]->rowRect.contains(point)) return i;
    return -1;
}

void MenuBox::drawItems(QPainter& painter) {
    QFont font = this->font();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (int n = 0; n < items_.size(); ++n) {
        const MenuBoxItem& item = *items_[n];
        if (item.italic != painter.font().italic()) {
            font.setItalic(item.italic);
            painter.setFont(font);
        }
        if (!rowImage || rowImage->isNull()) {
            const QColor& fill = item.highlighted ? highlightBackgroundColor : backgroundColor;
            painter.fillRect(item.rowRect, fill);
        } else {
            const int w = rowImage->width();
            const int h = rowImage->height();
            // The upper half of the image is the normal row, the lower half the highlighted one:
            // an image 40 high gives 20-pixel frames, the second read from y = 20.
            painter.drawImage(item.rowRect.topLeft(), *rowImage,
                              QRect(isEnabled() ? 0 : w, item.highlighted ? h / 2 : 0, w, h / 2));
        }
        QColor pen = textColor;
        if (item.highlighted)
            pen = pressedHighlight && pressedTextColor.isValid() ? pressedTextColor
                                                                 : highlightTextColor;
        painter.setPen(pen);
        if (!item.text.isEmpty())
            painter.drawText(item.textRect, alignment,
                             metrics.elidedText(item.text, Qt::ElideRight, item.textRect.width()));
        if (!item.numberRect.isNull())
            painter.drawText(item.numberRect, Qt::AlignCenter, QString::number(firstNumber + n));
    }
}

void MenuBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawItems(painter);
}

// Reports currentIndex_, not the argument, so the highlight must already be on the chosen row.
// Enter with no highlight reports -1. Closing comes last because it may schedule the box's
// deletion.
void MenuBox::itemClicked(int) {
    emit activated(currentIndex_);
    emit selected(currentIndex_);
    close();
}

// Accepts an index outside the list, which leaves no row highlighted. Signals and repainting are
// left to the callers.
void MenuBox::moveHighlight(int index) {
    if (currentIndex_ >= 0 && currentIndex_ < items_.size())
        items_[currentIndex_]->highlighted = false;
    if (index >= 0 && index < items_.size()) items_[index]->highlighted = true;
    currentIndex_ = index;
}

void MenuBox::highlightItem(int index) {
    // Leaving early for the current row keeps the pressedHighlight that filteredPress has just
    // set; moving to another row clears it.
    if (index == currentIndex_ || index < -1 || index >= items_.size()) return;
    pressedHighlight = false;
    moveHighlight(index);
    emit highlighted(index);
    if (!hasFocus()) setFocus();
}

void MenuBox::highlightPrevious() {
    if (currentIndex_ <= 0) return;
    moveHighlight(currentIndex_ - 1);
    emit highlighted(currentIndex_);
}

void MenuBox::highlightNext() {
    // Stops at the last row without wrapping. From -1 the first step lands on row 0.
    if (currentIndex_ + 1 >= items_.size()) return;
    moveHighlight(currentIndex_ + 1);
    emit highlighted(currentIndex_);
}

void MenuBox::activateCurrent() { itemClicked(currentIndex_); }

void MenuBox::escape() { emit escapePressed(); }

void MenuBox::pageUp() {
    if (currentIndex_ <= 0) return;
    moveHighlight(std::max(0, currentIndex_ - kPageRows));
    emit highlighted(currentIndex_);
}

void MenuBox::pageDown() {
    if (items_.isEmpty()) return;
    const int last = int(items_.size()) - 1;
    // With 8 rows and no highlight, the first call goes to row 4, the next to min(9, 7) = 7, and a
    // third finds the target unchanged and emits nothing.
    const int target =
        currentIndex_ < 0 ? std::min(kPageRows - 1, last) : std::min(currentIndex_ + kPageRows, last);
    if (target == currentIndex_) return;
    moveHighlight(target);
    emit highlighted(target);
}

void MenuBox::moveByKey(int key) {
    switch (key) {
    case Qt::Key_Up: highlightPrevious(); update(); break;
    case Qt::Key_Down: highlightNext(); update(); break;
    case Qt::Key_PageUp: pageUp(); update(); break;
    case Qt::Key_PageDown: pageDown(); update(); break;
    default: break;
    }
}

void MenuBox::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape: escape(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: activateCurrent(); break;
    default: moveByKey(e->key()); break;
    }
    // The base class closes a pop-up window on Escape and otherwise ignores the key, so it travels
    // on to the parent.
    QWidget::keyPressEvent(e);
}

void MenuBox::wheelEvent(QWheelEvent* e) {
    const int q = e->angleDelta().y() / 120;
    if (q < 0) emit mouseWheelScrollUp();
    else emit mouseWheelScrollDown();
}

void MenuBox::mouseMoveEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (row < 0) return;
    // Arming here lets a button pressed elsewhere be dragged onto a row and released to choose it.
    armed_ = true;
    highlightItem(row);
    update();
}

void MenuBox::filteredPress(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const bool outside = !rect().contains(at);
    // The grab brings in presses made outside the box too, and those close it below. A press
    // inside but between rows leaves it open and disarmed.
    if (QWidget::mouseGrabber() != this && isVisible()) grabMouse();
    armed_ = false;
    const int row = rowAt(at);
    if (row >= 0) {
        armed_ = true;
        pressedHighlight = true;
        highlightItem(row);
        update();
    } else if (outside) {
        close();
    }
}

void MenuBox::mouseReleaseEvent(QMouseEvent* e) {
    // The grab is given up before itemClicked can close the box.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    const int row = rowAt(e->position().toPoint());
    if (row >= 0 && armed_) {
        armed_ = false;
        itemClicked(row);
        update();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// The highlight stays on its row, so the keyboard can go on from there; only the pending click is
// dropped.
void MenuBox::leaveEvent(QEvent*) {
    armed_ = false;
    pressedHighlight = false;
    update();
}

void MenuBox::closeEvent(QCloseEvent* e) {
    // Deletion is deferred, so mouseReleaseEvent can still call update() after itemClicked has
    // closed the box.
    if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
    QWidget::closeEvent(e);
}

}  // namespace xh::mixer
