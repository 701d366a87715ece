/*
 * Draws a drop-down selector from pictures and colours, opens its list as a separate MenuBox and
 * can edit the current name in place. addItem fixes each row's rectangles as it is added, and
 * openPopup copies them with the texts into a fresh box. A choice returns through slotItemSelected
 * to setCurrentIndex, which writes the value out, while paramChanged takes the same path without
 * writing. pressed_, popup_ and editor_ hold the interaction state: at most one pop-up is tracked
 * and one editor is open at a time, and the closing slots must reset them before the next can
 * start.
 */
#include "combo_box.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "custom_line_edit.h"
#include "menu_box.h"
#include "popup_placement.h"

namespace xh::mixer {

namespace {

// A missing path is an undrawn picture, not a failed file open.
QImage picture(const QString& path) { return path.isEmpty() ? QImage() : QImage(path); }

}  // namespace

// Rows made by this constructor get their height from itemHeight, or from the font when it is
// below 1. deriveRects comes after setGeometry because it reads the control's width and height.
ComboBoxController::ComboBoxController(QWidget* parent, const QRect& geometry,
                                       const QPoint& buttonPos, const QString& buttonImagePath,
                                       int itemHeight, int spacing, bool fourFrameButton)
    : AbstractController(parent),
      popupParent(parent),
      buttonImage(picture(buttonImagePath)),
      fourFrameButton(fourFrameButton),
      buttonPos(buttonPos),
      spacing_(spacing),
      itemHeight_(itemHeight) {
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    deriveRects();
}

// Lays rows out from a picture whose height is shared by two stacked halves, so one row is half as
// high as the picture: 40 pixels give rows of 20. An empty path gives a null image and zero sizes.
ComboBoxController::ComboBoxController(QWidget* parent, const QRect& geometry,
                                       const QPoint& buttonPos, const QString& buttonImagePath,
                                       const QSize& popupSize, const QPoint& itemOrigin,
                                       const QString& itemImagePath, const QRect& numberRect,
                                       const QRect& itemTextRect, int spacing,
                                       bool fourFrameButton)
    : AbstractController(parent),
      popupParent(parent),
      buttonImage(picture(buttonImagePath)),
      popupSize(popupSize),
      itemOrigin(itemOrigin),
      itemImagePath(itemImagePath),
      numberRect(numberRect),
      itemTextRect(itemTextRect),
      fourFrameButton(fourFrameButton),
      buttonPos(buttonPos),
      spacing_(spacing),
      itemHeight_(0) {
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    const QImage rowPicture = picture(itemImagePath);
    itemImageWidth = rowPicture.width();
    itemImageHalfHeight = rowPicture.height() / 2;
    deriveRects();
}

ComboBoxController::~ComboBoxController() {
    // An open pop-up or editor must not report back to a half-destroyed control.
    if (popup_) {
        popup_->disconnect(this);
        // Deletes the whole top-level window that holds the pop-up, which is the box itself when
        // it was opened as a Qt::Popup.
        delete popup_->window();
    }
    if (editor_) editor_->disconnect(this);
    qDeleteAll(items_);
    items_.clear();
}

// The button frames are stacked vertically, so a picture 80 pixels high with four frames gives 20
// per frame.
int ComboBoxController::buttonFrameHeight() const {
    return buttonImage.height() / (fourFrameButton ? 4 : 3);
}

// QRect built from two points includes both corners, hence the -1 terms. With a control 120 wide,
// a button 20 wide and an inset of 4, the text runs from x 4 to 95, which is 92 pixels.
void ComboBoxController::deriveRects() {
    const int w = width();
    const int h = height();
    const int bw = buttonImage.width();
    buttonRect = QRect(QPoint(buttonPos.x(), buttonPos.y()),
                       QPoint(buttonPos.x() + bw - 1, buttonPos.y() + buttonFrameHeight() - 1));
    textRect = QRect(QPoint(textInsetH, textInsetV), QPoint(w - 1 - bw - textInsetH, h - 2));
}

// Either 0 by 0 or a negative side asks for a computed size. A size with just one zero side is
// used as given.
bool ComboBoxController::autoPopupSize() const {
    return (popupSize.width() == 0 && popupSize.height() == 0) || popupSize.width() < 0 ||
           popupSize.height() < 0;
}

// Call this before addItem: rows already added keep the rectangles made with the old margins,
// while openPopup uses the new vertical margin for its height.
void ComboBoxController::setMargins(int horizontal, int vertical) {
    marginH_ = horizontal;
    marginV_ = vertical;
}

// Measures with the font in force now, and only if autoWidth is already set, so both must be
// settled before items are added. The maximum only grows until clear() resets it.
void ComboBoxController::noteTextWidth(const QString& text) {
    if (autoWidth) widestText_ = std::max(widestText_, QFontMetrics(font()).horizontalAdvance(text));
}

void ComboBoxController::addItem(const QString& text, bool italic, const QVariant& data) {
    // The count before appending is the new row's index, and it sets the row's offset.
    const int n = int(items_.size());
    auto* item = new ComboItem;
    const bool pictureRows =
        popupSize.width() >= 0 && popupSize.height() >= 0 && !itemImagePath.isEmpty();
    if (pictureRows) {
        // With a half height of 20 and a spacing of 2, the fourth row (n = 3) lies 66 pixels below
        // itemOrigin. The number and text rectangles move by the same amount.
        const int d = n * (itemImageHalfHeight + spacing_);
        item->rowRect = QRect(QPoint(itemOrigin.x(), itemOrigin.y() + d),
                              QPoint(itemOrigin.x() + itemImageWidth - 1,
                                     itemOrigin.y() + d + itemImageHalfHeight - 1));
        item->numberRect = numberRect.translated(0, d);
        item->textRect = insetText(itemTextRect.translated(0, d));
    } else {
        noteTextWidth(text);
        int rowHeight = 0;
        int top = 0;
        if (itemHeight_ >= 1) {
            rowHeight = itemHeight_;
            // With a margin of 2, height 18 and spacing 1, the third row starts at 2 + 2 * 19 =
            // 40.
            top = marginV_ + n * (itemHeight_ + spacing_);
        } else {
            rowHeight = QFontMetrics(font()).height() + 2;
            top = marginV_ + n * rowHeight;
        }
        item->rowRect = QRect(QPoint(marginH_, top), QPoint(width() - 1 - marginH_, top + rowHeight - 1));
        item->textRect = insetText(item->rowRect);
    }
    appendItem(item, text, italic, data);
}

// The list owns the item from here on; clear() and the destructor delete it. Adding an item does
// not select it, so currentIndex_ stays as it was.
void ComboBoxController::appendItem(ComboItem* item, const QString& text, bool italic, const QVariant& data) {
    item->text = text;
    item->italic = italic;
    item->data = data;
    items_.append(item);
}

QString ComboBoxController::itemText(int index) const {
    if (index < 0 || index >= items_.size()) return QString();
    return items_[index]->text;
}

QVariant ComboBoxController::itemData(int index) const {
    if (index < 0 || index >= items_.size()) return QVariant();
    return items_[index]->data;
}

// Accepts -1 for no selection and ignores an index that is out of range or already current, so
// neither writes a value nor repaints. Pass notify as true only for a choice that should be
// written out.
void ComboBoxController::setCurrentIndex(int index, bool notify) {
    if (index == currentIndex_ || index < -1 || index >= items_.size()) return;
    currentIndex_ = index;
    if (index >= 0) {
        if (notify) writeValue(index);
        displayText_ = items_[index]->text;
    }
    update();
}

void ComboBoxController::setItemText(int index, const QString& text) {
    if (index < 0 || index >= items_.size()) return;
    items_[index]->text = text;
    // paint reads the text from the item itself, so a repaint matters only when the current item
    // changed.
    if (index == currentIndex_) update();
}

void ComboBoxController::clear() {
    qDeleteAll(items_);
    items_.clear();
    // Without this reset, selecting the same index after refilling the list would count as no
    // change and be ignored.
    currentIndex_ = -1;
    displayText_.clear();
    widestText_ = 0;
    update();
}

// The value arrives from outside, so it is shown but not written back, which would echo it to its
// source.
void ComboBoxController::paramChanged(ParamChangeEvent* e) { setCurrentIndex(e->value, false); }

void ComboBoxController::slotItemSelected(int index) {
    setCurrentIndex(index, true);
    // Emitted even when the chosen row was already current, in which case setCurrentIndex has
    // written nothing.
    emit selected(index);
}

void ComboBoxController::paint(QPainter& painter) {
    const bool enabled = isEnabled();
    if (backgroundImage) {
        // A picture taller or shorter than the control holds the enabled look below.
        const int y = enabled && backgroundImage->height() != height() ? height() : 0;
        painter.drawImage(QPoint(0, 0), *backgroundImage, QRect(0, y, width(), height()));
    } else {
        const QColor& fill = enabled ? backgroundColor : disabledBackgroundColor;
        // An invalid colour means no fill at all, not black.
        if (fill.isValid()) painter.fillRect(rect(), fill);
    }

    if (!buttonImage.isNull()) {
        const int f = buttonFrameHeight();
        // Frames are counted from the top: with frames of 20 pixels, a pressed button is taken
        // from y 40.
        const int frame = !enabled ? 3 : pressed_ ? 2 : 0;
        painter.drawImage(buttonRect.topLeft(), buttonImage,
                          QRect(0, frame * f, buttonImage.width(), f));
    }

    QFont f = font();
    QString shown = QStringLiteral("---");
    if (currentIndex_ >= 0 && currentIndex_ < items_.size()) {
        shown = items_[currentIndex_]->text;
        f.setItalic(items_[currentIndex_]->italic);
    }
    // Keeps displayText_ equal to what is drawn, since startEditing fills the editor from it. The
    // full text is stored, not the elided one.
    displayText_ = shown;
    painter.setFont(f);
    QColor pen = palette().color(QPalette::WindowText);
    if (enabled && textColor.isValid()) pen = textColor;
    if (!enabled && disabledTextColor.isValid()) pen = disabledTextColor;
    painter.setPen(pen);
    painter.drawText(textRect, alignment,
                     QFontMetrics(f).elidedText(shown, Qt::ElideRight, textRect.width()));
}

// An editable control opens its list from the button alone, leaving the text area free for
// editing. Otherwise the whole control opens it, and the editing branch of mousePressEvent is not
// reached.
QRect ComboBoxController::hitRect() const { return editable ? buttonRect : rect(); }

void ComboBoxController::mousePressEvent(QMouseEvent* e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if (hitRect().contains(at)) {
        pressed_ = true;
        update();
        if (!popup_) openPopup();
    } else if (textRect.contains(at)) {
        startEditing();
    }
}

void ComboBoxController::mouseReleaseEvent(QMouseEvent* e) {
    if (!isEnabled()) return;
    const bool was = pressed_;
    pressed_ = false;
    if (was || hitRect().contains(e->position().toPoint())) update();
}

void ComboBoxController::slotOpenPopup() {
    if (!isEnabled()) return;
    pressed_ = true;
    update();
    if (!popup_) openPopup();
}

void ComboBoxController::slotDestroyMenuBox() {
    // Cleared here as well as on release, because an open pop-up grabs the mouse and may receive
    // the release instead of this control.
    pressed_ = false;
    update();
    // Lets the next press open a new box, as the callers of openPopup first check that popup_ is
    // null.
    popup_.clear();
}

void ComboBoxController::placePopup(QWidget* popup) { keepPopupOnScreen(popup); }

void ComboBoxController::giveRowLook(MenuBox* box) const {
    if (!itemImagePath.isEmpty()) {
        box->ownImage = QImage(itemImagePath);
        // Points into the box's own member, so the picture lives exactly as long as the box that
        // draws it.
        box->rowImage = &box->ownImage;
    }
    box->alignment = alignment;
    box->backgroundColor = itemBackgroundColor;
    box->highlightBackgroundColor = highlightBackgroundColor;
    box->textColor = itemTextColor;
    box->highlightTextColor = highlightTextColor;
}

// Builds a new box on each opening, as WA_DeleteOnClose destroys it on closing. Item texts and
// rectangles are copied, so later changes to the list do not reach a box already open.
void ComboBoxController::openPopup() {
    if (!isEnabled() || items_.isEmpty()) return;
    auto* box = new MenuBox(this, Qt::Popup);
    box->setAttribute(Qt::WA_DeleteOnClose);
    popup_ = box;

    QPalette p = box->palette();
    if (popupBackgroundColor.isValid()) p.setColor(QPalette::Window, popupBackgroundColor);
    if (itemTextColor.isValid()) p.setColor(QPalette::WindowText, itemTextColor);
    if (!popupBackground.isNull()) p.setBrush(QPalette::Window, QBrush(popupBackground));
    box->setPalette(p);
    box->setAutoFillBackground(true);
    box->pressedTextColor = pressedTextColor;
    box->setFont(font());

    int extra = 0;
    // Widens all rows by what the widest text lacks, judged by the first row. With 80 pixels of
    // text space and a widest text of 110, rows grow by 30, and so does a pop-up whose size is
    // computed.
    if (autoWidth && items_.first()->textRect.width() < widestText_)
        extra = widestText_ - items_.first()->textRect.width();

    giveRowLook(box);
    box->firstNumber = firstNumber;
    int sum = 0;
    for (int i = 0; i < items_.size(); ++i) {
        const ComboItem& item = *items_[i];
        auto* row = new MenuBoxItem;
        row->rowRect = item.rowRect.adjusted(0, 0, extra, 0);
        row->textRect = item.textRect.adjusted(0, 0, extra, 0);
        row->numberRect = item.numberRect;
        row->text = item.text;
        row->italic = item.italic;
        box->addItem(row);
        // Spacing counts only between rows: three rows of 18 with spacing 1 sum to 56, and margins
        // of 2 make the box 60 high.
        sum += item.rowRect.height() + (i + 1 < items_.size() ? spacing_ : 0);
    }

    connect(box, &MenuBox::selected, this, &ComboBoxController::slotItemSelected);
    box->setCurrentIndex(currentIndex_);
    connect(box, &MenuBox::destroyMenuBox, this, &ComboBoxController::slotDestroyMenuBox);

    // The box is a top-level window, so its corner must be in global coordinates. It starts at the
    // control's bottom edge, moved by popupOffset.
    const QPoint corner = mapToGlobal(QPoint(popupOffset.x(), height() - 1 + popupOffset.y()));
    const QSize size = autoPopupSize() ? QSize(width() + extra, sum + 2 * marginV_) : popupSize;
    box->setGeometry(QRect(corner, size));
    // Runs once the size is set, because placing depends on it, and before show so that the box
    // does not appear and then move.
    placePopup(box);
    box->show();
}

void ComboBoxController::startEditing() {
    if (!isEnabled() || !editable || editor_) return;
    editor_ = new NS_XHUtilities::CustomLineEdit(this);
    QPalette p = editor_->palette();
    if (backgroundColor.isValid()) p.setBrush(QPalette::Base, backgroundColor);
    if (textColor.isValid()) p.setBrush(QPalette::Text, textColor);
    editor_->setPalette(p);
    editor_->setGeometry(textRect);
    // A limit below 1 would cut the name away before the user typed anything.
    if (maxLength >= 1) editor_->setMaxLength(maxLength);
    editor_->setText(displayText_);
    editor_->setFocusPolicy(Qt::ClickFocus);
    editor_->setAlignment(Qt::Alignment(alignment));
    editor_->setFrame(false);
    editor_->setFont(font());
    editor_->selectAll();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    // Connected last, so nothing during the set-up above can finish the edit.
    connect(editor_, &QLineEdit::editingFinished, this, &ComboBoxController::slotEditingFinished);
}

void ComboBoxController::slotEditingFinished() {
    if (!editor_) return;
    // Taking the focus back below may finish the edit a second time.
    editor_->disconnect(this);
    commitEditing();
    // This slot runs inside a signal of the editor, so deleting it at once would destroy the
    // object while it is still emitting.
    editor_->deleteLater();
    editor_ = nullptr;
}

void ComboBoxController::commitEditing() {
    if (editor_) {
        const QString text = editor_->text();
        if (currentIndex_ >= 0 && currentIndex_ < items_.size()) items_[currentIndex_]->text = text;
        displayText_ = text;
        update();
        emit editTextChanged(text);
    }
    // setFocus works regardless of the NoFocus policy, which only keeps clicks and Tab from giving
    // focus.
    setFocus(Qt::OtherFocusReason);
}

// Only stores the colours and asks for no repaint. The item colours are read by giveRowLook, so
// they apply from the next opening of the list.
void applySelectorLook(ComboBoxController* selector) {
    selector->backgroundColor = Qt::black;
    selector->textColor = QColor(204, 204, 204);
    selector->disabledTextColor = QColor(122, 122, 122);
    selector->itemBackgroundColor = kSelectorItemBackground;
    selector->highlightBackgroundColor = QColor(16, 155, 190);
    selector->itemTextColor = kSelectorItemText;
    selector->highlightTextColor = Qt::white;
    selector->alignment = Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace xh::mixer
