/*
 * Builds the pop-up of a scrolling drop-down afresh at each opening and keeps its list and image
 * scroll bar in step. openPopup settles the list area, copies the control's rows into a new
 * MenuBox, then lets the frame fit itself before the current row is scrolled into view and the
 * window shown. The image bar counts whole rows while the scroll area counts pixels;
 * slotScrollOffset turns one into the other. Highlighting, the wheel and the opening position all
 * go through the image bar's value, and a picked row closes the frame.
 */
#include "custom_combo_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>

#include "menu_box.h"
#include "scroll_bar.h"

namespace xh::mixer {

namespace {

// A missing path is an undrawn part, not a failed file open.
QPixmap pixmapPicture(const QString& path) { return path.isEmpty() ? QPixmap() : QPixmap(path); }

}  // namespace

void CustomScrollArea::keyPressEvent(QKeyEvent* e) { e->ignore(); }

// ---- ComboBoxListFrame

bool ComboBoxListFrame::MyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // close() only schedules the deletion, so the frame and this filter, its child, are still
        // there when the call returns.
        if (!frame_->rect().contains(e->position().toPoint())) frame_->close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

ComboBoxListFrame::ComboBoxListFrame(QWidget* parent, const QSize& frameSize,
                                     const QRect& listRect, int rowPitch,
                                     const QRect& scrollBarRect, const QString& upButtonPath,
                                     const QString& downButtonPath, const QString& knobTopPath,
                                     const QString& knobBottomPath, const QString& knobGripPath,
                                     const QString& knobFillPath, int maxScrollPos,
                                     bool frameScrollBar, const QColor& frameColor)
    : QWidget(parent, Qt::Popup),
      rowPitch_(rowPitch),
      listRect_(listRect),
      scrollBarRect_(scrollBarRect),
      frameSize_(frameSize),
      frameScrollBar_(frameScrollBar),
      frameColor_(frameColor) {
    installEventFilter(new MyEventFilter(this));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setMouseTracking(true);
    resize(frameSize);

    scrollArea_ = new CustomScrollArea(this);
    scrollArea_->setGeometry(listRect);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The box goes to the scroll area as a widget that is not resized with it, so its height is
    // the full height of the rows, set by openPopup.
    menuBox_ = new MenuBox(scrollArea_->viewport());
    menuBox_->setAttribute(Qt::WA_DeleteOnClose);
    scrollArea_->setWidget(menuBox_);
    scrollArea_->setFocusPolicy(Qt::ClickFocus);

    if (scrollBarRect.isValid()) {
        scrollBar_ = new CScrollBar(this);
        scrollBar_->setGeometry(scrollBarRect);
        scrollBar_->setFocusPolicy(Qt::ClickFocus);
        scrollBar_->setContextMenuPolicy(Qt::NoContextMenu);
        scrollBar_->setOrientation(Qt::Vertical);
        scrollBar_->upButton = pixmapPicture(upButtonPath);
        scrollBar_->downButton = pixmapPicture(downButtonPath);
        scrollBar_->knobTop = pixmapPicture(knobTopPath);
        scrollBar_->knobBottom = pixmapPicture(knobBottomPath);
        scrollBar_->knobGrip = pixmapPicture(knobGripPath);
        scrollBar_->knobFill = pixmapPicture(knobFillPath);
        // The range is in rows: 12 rows with 5 visible give 0 to 7. The caller's figure is
        // negative when there is room to spare, hence the lower limit of 0.
        scrollBar_->setRange(0, std::max(0, maxScrollPos));
        scrollBar_->setPageStep(1);
        scrollBar_->setValue(0);
        // Connected after the starting value is set, so the bar and lastScrollPos_ both begin at 0
        // without a scroll.
        connect(scrollBar_, &QScrollBar::valueChanged, this, &ComboBoxListFrame::slotScrollOffset);
    }

    connect(menuBox_, &MenuBox::selected, this, &ComboBoxListFrame::slotItemSelected);
    connect(menuBox_, &MenuBox::mouseWheelScrollUp, this, &ComboBoxListFrame::slotMouseWheelScrollUp);
    connect(menuBox_, &MenuBox::mouseWheelScrollDown, this,
            &ComboBoxListFrame::slotMouseWheelScrollDown);
    connect(menuBox_, &MenuBox::highlighted, this, &ComboBoxListFrame::slotHighlighted);
    connect(menuBox_, &MenuBox::escapePressed, this, &QWidget::close);
}

// Fits the frame to the real rows after the box has its final size. A negative `overflow` is spare
// room and shrinks list and frame alike: rows 80 pixels high in a 100-pixel list give -20. When
// the rows do not fit, the height stays as laid out and the bar takes over.
void ComboBoxListFrame::fitToItems(int extra, int overflow) {
    const bool needed = overflow > 0;
    if (needed) overflow = 0;
    scrollArea_->resize(listRect_.width() + extra, listRect_.height() + overflow);
    menuBox_->resize(listRect_.width() + extra, menuBox_->height());
    int frameW = width();
    if (scrollBar_) {
        scrollBar_->setVisible(needed);
        scrollBar_->move(scrollBarRect_.left() + extra, scrollBarRect_.top());
        // ensureVisible moves this hidden bar and is limited by its range. The frame has not been
        // shown yet, so range and viewport size are set by hand; otherwise the first
        // ensureItemVisible would work with stale numbers.
        scrollArea_->verticalScrollBar()->setRange(
            0, std::max(0, menuBox_->height() - scrollArea_->height()));
        scrollArea_->viewport()->resize(scrollArea_->size());
        if (!needed) {
            // The gap may be negative where the list was widened over the bar's place.
            const int gap = scrollBar_->geometry().left() - (scrollArea_->geometry().right() + 1);
            // Cuts the frame by the strip between the list's right edge and the bar's, so the
            // margin right of the bar becomes the margin right of the list. A bar 12 wide with a
            // gap of 2 takes off 14.
            frameW -= scrollBar_->width() + gap;
        }
    }
    resize(frameW + extra, height() + overflow);
}

// Turns the bar's row position into a pixel scroll. Going up, the top edge of row p is made
// visible; going down, the point one list height below it, which puts row p at the top again. With
// a pitch of 20, a list 100 high and p = 3, the point is 160 and the scroll offset becomes 60.
void ComboBoxListFrame::slotScrollOffset(int) {
    const int p = scrollBar_ ? scrollBar_->sliderPosition() : 0;
    if (p == lastScrollPos_) return;
    if (p < lastScrollPos_) scrollArea_->ensureVisible(0, p * rowPitch_, 0, 0);
    else scrollArea_->ensureVisible(0, p * rowPitch_ + listRect_.height(), 0, 0);
    lastScrollPos_ = p;
}

void ComboBoxListFrame::slotItemSelected(int) { close(); }

void ComboBoxListFrame::slotMouseWheelScrollUp() {
    if (!scrollBar_) return;
    // One row per signal towards the end of the list; the scrolling itself follows from
    // valueChanged.
    scrollBar_->setValue(std::min(scrollBar_->value() + 1, scrollBar_->maximum()));
}

void ComboBoxListFrame::slotMouseWheelScrollDown() {
    if (!scrollBar_) return;
    scrollBar_->setValue(std::max(scrollBar_->value() - 1, scrollBar_->minimum()));
}

void ComboBoxListFrame::ensureItemVisible(int row) {
    if (!scrollBar_ || rowPitch_ <= 0) return;
    const int p = scrollBar_->sliderPosition();
    // The last visible row needs no gap after it, which the added pixel makes up for: five rows of
    // pitch 20 with a spacing of 1 take 99 pixels, and (99 + 1) / 20 is still 5.
    const int visible = (listRect_.height() + 1) / rowPitch_;
    int target = p;
    if (row < p) target = row;
    else if (row > p + visible - 1) target = row - visible + 1;
    if (target == p) return;
    // A row of -1, meaning no current row, ends up at the minimum here.
    scrollBar_->setValue(std::clamp(target, scrollBar_->minimum(), scrollBar_->maximum()));
}

void ComboBoxListFrame::slotHighlighted(int row) { ensureItemVisible(row); }

void ComboBoxListFrame::paintEvent(QPaintEvent*) {
    if (!frameScrollBar_ || !scrollBar_ || !scrollBar_->isVisible()) return;
    QPainter painter(this);
    painter.setPen(frameColor_);
    // One pixel outside the bar on every side; a 1-pixel outline spans width + 1.
    const QRect g = scrollBar_->geometry();
    painter.drawRect(QRect(g.left() - 1, g.top() - 1, g.width() + 1, g.height() + 1));
}

// ---- CustomComboBoxController

CustomComboBoxController::CustomComboBoxController(QWidget* parent, const QRect& geometry,
                                                   const QPoint& buttonPos,
                                                   const QString& buttonImagePath,
                                                   int itemHeight, int spacing,
                                                   bool fourFrameButton)
    : ComboBoxController(parent, geometry, buttonPos, buttonImagePath, itemHeight, spacing,
                         fourFrameButton),
      rowPitch(itemHeight + spacing) {
    // The list starts with a height of 0, its bottom one pixel above its top; openPopup gives it
    // the height of the rows unless setListLayout has fixed an area.
    listRect = QRect(QPoint(marginH_, marginV_), QPoint(width() - 1 - marginH_, marginV_ - 1));
    defaultListRect = listRect;
    popupSize = QSize(width(), 0);
}

void CustomComboBoxController::setListLayout(const QSize& size, const QRect& listArea,
                                             const QRect& scrollBarArea,
                                             const QString& upButtonPath,
                                             const QString& downButtonPath,
                                             const QString& knobTopPath,
                                             const QString& knobBottomPath,
                                             const QString& knobGripPath,
                                             const QString& knobFillPath, bool frame) {
    popupSize = size;
    scrollBarRect = scrollBarArea;
    upButtonImagePath = upButtonPath;
    downButtonImagePath = downButtonPath;
    knobTopImagePath = knobTopPath;
    knobBottomImagePath = knobBottomPath;
    knobGripImagePath = knobGripPath;
    knobFillImagePath = knobFillPath;
    frameScrollBar = frame;
    listRect = listArea;
    // Kept apart because openPopup may widen listRect when the rows fit, and must find the
    // original area again at a later opening.
    defaultListRect = listArea;
    customLayout = true;
}

ComboBoxListFrame* CustomComboBoxController::frame() const {
    // popup_ holds the MenuBox, not the frame, so the frame is reached as the box's window.
    return popup_ ? qobject_cast<ComboBoxListFrame*>(popup_->window()) : nullptr;
}

void CustomComboBoxController::addItem(const QString& text, bool italic, const QVariant& data) {
    noteTextWidth(text);
    // The count before appending is the new row's index: with a pitch of 21 and an item height of
    // 20, the fourth row covers 63 to 82.
    const int y = int(items_.size()) * rowPitch;
    auto* item = new ComboItem;
    item->rowRect = QRect(QPoint(0, y), QPoint(listRect.width() - 1, y + itemHeight_ - 1));
    item->textRect = insetText(item->rowRect);
    appendItem(item, text, italic, data);
}

void CustomComboBoxController::openPopup() {
    // The pitch check also guards the division by rowPitch below.
    if (!isEnabled() || items_.isEmpty() || rowPitch <= 0) return;
    const int n = int(items_.size());
    if (!customLayout) {
        // Without a fixed layout the pop-up grows with the rows and does not need the bar. Only
        // the gap after the last row is left over, and fitToItems trims it.
        popupSize = QSize(width(), n * rowPitch + 2 * marginV_);
        listRect = QRect(QPoint(marginH_, marginV_),
                         QPoint(width() - 1 - marginH_, marginV_ + n * rowPitch - 1));
    } else if (n * rowPitch - spacing_ > listRect.height()) {
        // An earlier opening with fewer rows may have widened the list over the bar's place, so
        // the laid-out area is put back.
        listRect = defaultListRect;
    } else {
        // All rows fit, so the bar will be hidden and the list may take the width of the control
        // inside its margins.
        listRect.setWidth(width() - 2 * marginH_);
    }
    const int visible = (listRect.height() + 1) / rowPitch;

    auto* frame = new ComboBoxListFrame(
        popupParent, popupSize, listRect, rowPitch, scrollBarRect, upButtonImagePath,
        downButtonImagePath, knobTopImagePath, knobBottomImagePath, knobGripImagePath,
        knobFillImagePath, n - visible, frameScrollBar, scrollBarFrameColor);
    MenuBox* box = frame->menuBox();
    popup_ = box;
    box->setFont(font());
    frame->hide();
    frame->setUpdatesEnabled(false);

    QPalette p = frame->palette();
    if (!popupBackground.isNull()) p.setBrush(QPalette::Window, QBrush(popupBackground));
    else if (popupBackgroundColor.isValid()) p.setColor(QPalette::Window, popupBackgroundColor);
    frame->setPalette(p);
    if (popupBackgroundColor.isValid()) box->setPalette(QPalette(popupBackgroundColor));
    if (CScrollBar* bar = frame->scrollBar(); bar && scrollBarBackgroundColor.isValid()) {
        bar->setPalette(QPalette(scrollBarBackgroundColor));
        bar->setAutoFillBackground(true);
    }
    frame->setUpdatesEnabled(true);

    int extra = 0;
    if (autoWidth && popupBackground.isNull()) {
        // The list widens by what the widest text lacks, at most by the control's own width. A
        // list 98 wide with insets of 3 leaves 92, so a text of 130 adds 38. Over a background
        // picture the width stays as it is.
        const int available = listRect.width() - 2 * itemTextInsetH;
        extra = std::clamp(widestText_ - available, 0, width());
    }

    giveRowLook(box);
    int listHeight = 0;
    for (const ComboItem* item : items_) {
        auto* row = new MenuBoxItem;
        row->rowRect = item->rowRect;
        // Rows were laid out with the list width at the time they were added, so the right edge is
        // taken anew. Only these copies get the extra width; the control's own items stay
        // unchanged and nothing adds up from one opening to the next.
        row->rowRect.setRight(row->rowRect.left() + listRect.width() - 1);
        row->textRect = insetText(row->rowRect);
        row->rowRect.adjust(0, 0, extra, 0);
        row->textRect.adjust(0, 0, extra, 0);
        row->text = item->text;
        row->italic = item->italic;
        box->addItem(row);
        listHeight += rowPitch;
    }

    // The frame's own slot was connected first, so the pop-up is already closed when the control
    // handles the choice; the deferred deletion keeps the box alive until then.
    connect(box, &MenuBox::selected, this, &ComboBoxController::slotItemSelected);
    box->setCurrentIndex(currentIndex());
    connect(box, &MenuBox::destroyMenuBox, this, &ComboBoxController::slotDestroyMenuBox);

    const QRect g = geometry();
    // QRect::bottom() is the last row inside the control, so the added 1 starts the pop-up right
    // below it: top 10 and height 20 give 30. The point is relative to the control's parent but
    // mapped through popupParent, so popupOffset has to cover any difference between the two.
    const QPoint local(g.left() + popupOffset.x(), g.bottom() + popupOffset.y() + 1);
    const QPoint corner = popupParent ? popupParent->mapToGlobal(local) : local;
    // Must come before fitToItems, which reads the box's height for the scroll range.
    box->resize(listRect.width(), listHeight - spacing_);
    frame->setGeometry(QRect(corner, frame->size()));
    frame->fitToItems(extra, listHeight - spacing_ - listRect.height());

    box->setUpdatesEnabled(false);
    if (frame->scrollBar()) frame->scrollBar()->setUpdatesEnabled(false);
    // Needs the range set by fitToItems; painting is held back so that the jump to the current row
    // is not drawn.
    frame->ensureItemVisible(currentIndex());
    box->setUpdatesEnabled(true);
    if (frame->scrollBar()) frame->scrollBar()->setUpdatesEnabled(true);
    placePopup(frame);
    frame->show();
}

}  // namespace xh::mixer
