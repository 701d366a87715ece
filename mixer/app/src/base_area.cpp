/*
 * A press stores the pointer's offset from the main window's corner, and moves with the left
 * button held place the window at the pointer less that offset. Pressed at (110, 60) with the
 * window at (100, 50), the offset is (10, 10).
 */
#include "base_area.h"

#include <QMouseEvent>

#include "main_window.h"

namespace xh::mixer {

BaseArea::BaseArea(QWidget* parent, SetupData* setupData) : QWidget(parent), setupData_(setupData) {
    setFocusPolicy(Qt::ClickFocus);
}

void BaseArea::mousePressEvent(QMouseEvent* event) {
    dragging_ = true;
    if (auto* main = qobject_cast<MainWindow*>(window()))
        dragOffset_ = mapTo(main, event->position().toPoint());
}

void BaseArea::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    if (auto* main = qobject_cast<MainWindow*>(window()))
        main->move(event->globalPosition().toPoint() - dragOffset_);
}

void BaseArea::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

}  // namespace xh::mixer
