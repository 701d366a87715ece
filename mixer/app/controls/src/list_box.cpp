/*
 * Turns the pop-up menu into a list that stays open: a press highlights a row and emits selected,
 * while release, hover, Enter and Escape skip the base handling that would choose or close. A
 * double click puts a line edit over the row's text; when that edit finishes, slotEditingFinished
 * commits the text, hands the focus back and drops the editor. editor_ is non-null just while a
 * rename is running, and it blocks a second one.
 */
#include "list_box.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "custom_line_edit.h"

namespace xh::mixer {

ListBox::ListBox(QWidget* parent) : MenuBox(parent) {
    // The base filter swallows every press, so with it installed mousePressEvent below would not
    // run.
    removePressFilter();
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
}

ListBox::~ListBox() {
    // The editor is a child and outlives this destructor body; once cut off, it cannot call the
    // slot on a half-destroyed list.
    if (editor_) editor_->disconnect(this);
}

void ListBox::setItemText(int row, const QString& text) {
    if (row < 0 || row >= items().size()) return;
    items()[row]->text = text;
    update();
}

void ListBox::selectItem(int row) {
    // Pressing the current row again emits nothing. For a new row, highlighted goes out before
    // selected.
    if (row < 0 || row >= items().size() || row == currentIndex()) return;
    highlightItem(row);
    emit selected(currentIndex());
}

void ListBox::mousePressEvent(QMouseEvent* e) {
    setArmed(false);
    const int row = rowAt(e->position().toPoint());
    if (row < 0) {
        QWidget::mousePressEvent(e);
        return;
    }
    setArmed(true);
    selectItem(row);
    repaint();
}

void ListBox::mouseReleaseEvent(QMouseEvent* e) {
    // Disarms without calling itemClicked, which would emit activated and close the list.
    if (rowAt(e->position().toPoint()) >= 0 && isArmed()) {
        setArmed(false);
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// Bypasses the base hover handling, which would change the current row under a passing pointer.
void ListBox::mouseMoveEvent(QMouseEvent* e) { QWidget::mouseMoveEvent(e); }

void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (row < 0) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    startEditing(row);
}

void ListBox::keyPressEvent(QKeyEvent* e) {
    // Arrow and page keys emit highlighted but not selected. Enter and Escape get no handling here
    // and pass on to the parent widget.
    moveByKey(e->key());
    QWidget::keyPressEvent(e);
}

void ListBox::focusInEvent(QFocusEvent* e) {
    if (e->reason() == Qt::TabFocusReason) return;
    MenuBox::focusInEvent(e);
}

void ListBox::focusOutEvent(QFocusEvent* e) {
    // Tab never leaves the list.
    if (e->reason() == Qt::TabFocusReason) {
        // The different reason matters: focusInEvent drops Tab arrivals before they reach the base
        // class.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    MenuBox::focusOutEvent(e);
}

void ListBox::startEditing(int row) {
    if (!isEnabled() || !editable || editor_ || row < 0 || row >= items().size()) return;
    const MenuBoxItem& item = *items()[row];
    editor_ = new NS_XHUtilities::CustomLineEdit(this);
    editor_->setGeometry(item.textRect);
    // A limit below 1 would cut the name away before the user typed anything.
    if (maxLength >= 1) editor_->setMaxLength(maxLength);
    editor_->setText(item.text);
    editor_->setFocusPolicy(Qt::ClickFocus);
    editor_->setAlignment(Qt::AlignCenter);
    editor_->setFrame(false);
    QPalette p = editor_->palette();
    if (editorBackgroundColor.isValid()) p.setColor(QPalette::Base, editorBackgroundColor);
    if (editorTextColor.isValid()) p.setColor(QPalette::Text, editorTextColor);
    editor_->setPalette(p);
    editor_->selectAll();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    // Connected last, so nothing during the set-up above can finish the edit.
    connect(editor_, &QLineEdit::editingFinished, this, &ListBox::slotEditingFinished);
}

void ListBox::slotEditingFinished() {
    if (!editor_) return;
    // Taking the focus back below may finish the edit a second time.
    editor_->disconnect(this);
    // Needs editor_ still set, since the new text is read from it.
    commitEditing();
    // The editor is the sender of the signal being handled, so it must survive until control
    // returns to the event loop.
    editor_->deleteLater();
    editor_ = nullptr;
}

void ListBox::commitEditing() {
    if (editor_) {
        // The text goes to the current row; the row given to startEditing is not remembered.
        const int row = currentIndex();
        if (row >= 0 && row < items().size()) items()[row]->text = editor_->text();
        update();
    }
    setFocus(Qt::OtherFocusReason);
}

void ListBox::drawItems(QPainter& painter) {
    QFont font = this->font();
    painter.setFont(font);
    for (int n = 0; n < items().size(); ++n) {
        const MenuBoxItem& item = *items()[n];
        if (item.italic != painter.font().italic()) {
            font.setItalic(item.italic);
            painter.setFont(font);
        }
        if (!rowImage || rowImage->isNull()) {
            painter.fillRect(item.rowRect, item.highlighted ? highlightBackgroundColor : backgroundColor);
        } else {
            const int w = rowImage->width();
            const int h = rowImage->height();
            // Three frames: normal, highlighted with the focus, highlighted without it.
            const bool three = h / 3 == item.rowRect.height();
            // With 20-pixel rows, a 60-pixel image gives 60 / 3 = 20 and so three frames; a
            // 40-pixel one gives 13 and is split into two of 20.
            const int frameH = three ? h / 3 : h / 2;
            int frame = 0;
            if (item.highlighted) frame = three && !hasFocus() ? 2 : 1;
            painter.drawImage(item.rowRect.topLeft(), *rowImage,
                              QRect(isEnabled() ? 0 : w, frame * frameH, w, frameH));
        }
        QColor pen;
        // A row's own colour wins if valid, otherwise the box's colour applies.
        if (item.highlighted)
            pen = item.highlightTextColor.isValid() ? item.highlightTextColor : highlightTextColor;
        else
            pen = item.textColor.isValid() ? item.textColor : textColor;
        painter.setPen(pen);
        if (!item.text.isEmpty())
            painter.drawText(item.textRect, alignment,
                             QFontMetrics(painter.font())
                                 .elidedText(item.text, Qt::ElideRight, item.textRect.width()));
        if (!item.numberRect.isNull())
            painter.drawText(item.numberRect, Qt::AlignCenter, QString::number(firstNumber + n));
    }
}

}  // namespace xh::mixer
