/*
 * Builds the scene lists and the frameless window that the store and import dialogs derive from.
 * The constructor sets the full size and picture, the derived class adds its controls, and each
 * show then compares that size with the screen. If the screen is too small, the controls move onto
 * a scrolling page, which stays for the rest of the dialog's life. Dragging runs from press to
 * release through pressPosition_ and dragging_.
 */
#include "scene_list.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>

#include "buttons.h"
#include "screen_fit.h"

namespace xh::mixer {

SceneListBox::SceneListBox(QWidget* parent, const QRect& geometry) : ListBox(parent) {
    setGeometry(geometry);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(186, 186, 186));
    setPalette(p);
    rowPicture_.load(QStringLiteral(":/images/xh_back_textbox.png"));
    // The base class gets the address of the member, so rowPicture_ has to stay loaded and in
    // place while rows are drawn.
    rowImage = &rowPicture_;
    firstNumber = 1;
    // Rows are 16 pixels apart but 15 high: row 1 covers y 16 to 30 and row 2 starts at 32. Twenty
    // rows take 320 pixels.
    for (int r = 0; r < kSceneRows; ++r) {
        auto* item = new MenuBoxItem;
        // Inclusive corners, as the mixer gives rectangles.
        item->rowRect = QRect(QPoint(0, 16 * r), QPoint(188, 16 * r + 14));
        item->textRect = QRect(QPoint(26, 16 * r + 1), QPoint(185, 16 * r + 13));
        item->numberRect = QRect(QPoint(0, 16 * r), QPoint(20, 16 * r + 14));
        addItem(item);
    }
}

SceneDialogBase::SceneDialogBase(QWidget* parent, const QSize& size, const QString& background,
                                 const QRect& dragStrip)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint),
      pageSize_(size),
      dragStrip_(dragStrip) {
    setFixedSize(size);
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(background)));
    setPalette(p);
    setAutoFillBackground(true);
}

void SceneDialogBase::addDialogButtons(const QPoint& ok, const std::function<void()>& onOk,
                                       const std::function<void()>& onClose) {
    okButton_ = new PushButtonController(this, ok, QStringLiteral(":/images/xh_btn_ok.png"), false);
    cancelButton_ = new PushButtonController(this, ok + QPoint(62, 0), QStringLiteral(":/images/xh_btn_cancel.png"),
                                             false);
    closeButton_ = new PushButtonController(this, QPoint(7, 7), QStringLiteral(":/images/xh_btn_close.png"), false);
    connect(okButton_, qOverload<>(&PushButtonController::clicked), this, onOk);
    connect(cancelButton_, qOverload<>(&PushButtonController::clicked), this, onClose);
    connect(closeButton_, qOverload<>(&PushButtonController::clicked), this, onClose);
}

void SceneDialogBase::mousePressEvent(QMouseEvent* event) {
    pressPosition_ = event->position().toPoint();
    dragging_ = dragStrip_.contains(pressPosition_);
    QDialog::mousePressEvent(event);
}

void SceneDialogBase::showEvent(QShowEvent* event) {
    // The base class may still place the dialog, so it goes first and the fitting starts from that
    // place.
    QDialog::showEvent(event);
    fitToScreen();
}

void SceneDialogBase::fitToScreen() {
    // screenAt() gives null when the dialog's centre lies outside every screen; the widget's own
    // screen then serves.
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen) screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize fitted = fittedSize(pageSize_, area.size(), scrollBarExtent(this));
    // Once the page exists, later shows go on even at full size, so the window can grow again on a
    // larger screen.
    if (fitted == pageSize_ && !page_) return;
    if (!page_) {
        // The picture and every control move onto the page, in their places.
        page_ = new QWidget;
        page_->resize(pageSize_);
        page_->setPalette(palette());
        page_->setAutoFillBackground(true);
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow()) continue;
            // setParent() hides a widget and moves it to the page's origin, so visibility and
            // place are read before and restored after.
            const bool shown = !child->isHidden();
            const QRect place = child->geometry();
            child->setParent(page_);
            child->setGeometry(place);
            child->setVisible(shown);
        }
        scroll_ = makePageScroller(this, page_);
        scroll_->show();
    }
    setFixedSize(fitted);
    scroll_->setGeometry(rect());
    // Comes after the resize, because keptInside() needs the fitted size.
    move(keptInside(pos(), size(), area));
}

void SceneDialogBase::mouseMoveEvent(QMouseEvent* event) {
    // Keeps the pressed point under the cursor: pressed at (100, 10) with the cursor now at (500,
    // 300), the window goes to (400, 290).
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - pressPosition_);
    QDialog::mouseMoveEvent(event);
}

void SceneDialogBase::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace xh::mixer
