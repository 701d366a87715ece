/*
 * Shows the text of one chosen item and opens the list of items in a MenuBox window. addItem lays
 * out each row as it is added, openPopup copies the rows into a new box, and the box's signals
 * come back through slotItemSelected and slotDestroyMenuBox. A user's choice is written to the
 * bound address, while a value reported through paramChanged only updates the display. Font,
 * width, margin and pop-up size must be set before items are added.
 */
#include "popup_menu_box.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "menu_box.h"
#include "popup_placement.h"

namespace xh::mixer {

namespace {

// A pop-up row's text stands this far inside the row on the left and right.
constexpr int kRowTextInset = 2;

}  // namespace

PopupMenuBoxController2::PopupMenuBoxController2(QWidget* parent, const QRect& geometry,
                                                 int itemHeight, int itemGap)
    : AbstractController(parent), itemHeight_(itemHeight), itemGap_(itemGap) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
}

PopupMenuBoxController2::~PopupMenuBoxController2() {
    // The pop-up is a child: its end would otherwise reach this half-destroyed control.
    if (popup_) {
        popup_->disconnect(this);
        delete popup_.data();
    }
}

void PopupMenuBoxController2::addItem(const QString& text, int style, const QVariant& data) {
    Item item{text, style, data, {}};
    // A fixed pop-up size skips the layout and leaves the item's rectangle empty.
    if (!popupSize.isValid()) {
        const QFontMetrics metrics(font());
        if (widthFollowsText) longestText_ = std::max(longestText_, metrics.horizontalAdvance(text));
        // With margin 1, height 18 and gap 2 the first row starts at 1 and the second at 21.
        const int top = items_.isEmpty() ? topMargin
                                         : items_.last().rect.bottom() + 1 +
                                               (itemHeight_ >= 1 ? itemGap_ : 0);
        const int h = itemHeight_ >= 1 ? itemHeight_ : metrics.height() + 2;
        item.rect = QRect(0, top, width(), h);
    }
    items_.append(item);
}

void PopupMenuBoxController2::clearItems() {
    items_.clear();
    longestText_ = 0;
    current_ = -1;
    text_.clear();
    update();
}

void PopupMenuBoxController2::setCurrentIndex(int index, bool write) {
    // An index past the list is ignored, so a device value that comes before its item was added is
    // not kept. A negative index leaves nothing selected and is not written.
    if (index >= items_.size() || index == current_) return;
    current_ = index;
    if (index >= 0) {
        text_ = items_[index].text;
        if (write) writeValue(index);
    }
    update();
}

void PopupMenuBoxController2::paramChanged(ParamChangeEvent* e) { setCurrentIndex(e->value, false); }

void PopupMenuBoxController2::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || !rect().contains(e->position().toPoint()))
        return;
    slotOpenPopup();
}

void PopupMenuBoxController2::slotOpenPopup() {
    pressed_ = true;
    update();
    if (!popup_) openPopup();
}

void PopupMenuBoxController2::openPopup() {
    if (!isEnabled() || items_.isEmpty() || (items_.size() == 1 && !openWithSingleItem_)) return;
    auto* box = new MenuBox(this, Qt::Popup);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Rows lie on the window colour; the item colour marks the highlighted row.
    if (popupWindowColor.isValid()) {
        QPalette p = box->palette();
        p.setColor(QPalette::Window, popupWindowColor);
        box->setPalette(p);
    }
    box->highlightBackgroundColor = popupItemColor;
    box->textColor = popupTextColor;
    box->highlightTextColor = popupTextColor;
    if (!popupImage.isNull()) {
        box->ownImage = popupImage;
        // The pointer refers to the box's own copy, so it stays valid as long as the box does.
        box->rowImage = &box->ownImage;
    }
    box->setFont(font());
    box->alignment = alignment;
    // Wide enough for the longest text inside the rows' text rectangles.
    const int widen = widthFollowsText
                          ? std::max(0, longestText_ - (items_.first().rect.width() - 2 * kRowTextInset))
                          : 0;
    int height = 0;
    for (const Item& item : items_) {
        auto* row = new MenuBoxItem;
        // A longest text of 100 pixels in rows 80 wide gives a widen of 24: the row grows to 104
        // and its text part to 100.
        row->rowRect = item.rect.adjusted(0, 0, widen, 0);
        row->textRect = row->rowRect.adjusted(kRowTextInset, 0, -kRowTextInset, 0);
        row->text = item.text;
        row->italic = item.style == 1;
        box->addItem(row);
        height += item.rect.height() + (itemHeight_ >= 1 ? itemGap_ : 0);
    }
    connect(box, &MenuBox::selected, this, &PopupMenuBoxController2::slotItemSelected);
    connect(box, &MenuBox::destroyMenuBox, this, &PopupMenuBoxController2::slotDestroyMenuBox);
    box->setCurrentIndex(current_);
    // Three rows of 18 with gap 2 and margin 1 give 3 * 20 + 2 = 62 pixels.
    const QSize size = popupSize.isValid() ? popupSize
                                           : QSize(width() + widen, height + 2 * topMargin);
    box->setGeometry(QRect(mapToGlobal(rect().bottomLeft()) + popupOffset, size));
    // Works on the box's geometry, so it has to follow setGeometry.
    keepPopupOnScreen(box);
    popup_ = box;
    box->show();
}

void PopupMenuBoxController2::slotItemSelected(int index) {
    // Picking the current item again writes nothing, but selected is still emitted.
    setCurrentIndex(index, true);
    emit selected(index);
}

void PopupMenuBoxController2::slotDestroyMenuBox() {
    pressed_ = false;
    update();
    // Forgets the box without deleting it, so the next click can open a new one.
    popup_.clear();
}

void PopupMenuBoxController2::paint(QPainter& painter) {
    const bool enabled = isEnabled();
    if (!backgroundImage.isNull()) {
        // A picture taller than the control holds two looks: at control height 20, an enabled
        // control draws from row 20 and a disabled one from row 0. A picture that is not taller
        // serves both states.
        const int row = backgroundImage.height() > height() && enabled ? height() : 0;
        painter.drawImage(QPoint(0, 0), backgroundImage, QRect(0, row, width(), height()));
    } else {
        const QColor& fill = enabled ? backgroundColor : disabledBackgroundColor;
        if (fill.isValid()) painter.fillRect(rect(), fill);
    }
    if (current_ < 0 || current_ >= items_.size()) return;
    QFont f = font();
    f.setItalic(items_[current_].style == 1);
    painter.setFont(f);
    const QColor& pen = enabled ? textColor : disabledTextColor;
    if (pen.isValid()) painter.setPen(pen);
    painter.drawText(rect(), alignment,
                     QFontMetrics(f).elidedText(text_, Qt::ElideRight, width()));
}

}  // namespace xh::mixer
