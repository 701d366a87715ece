#include "popup_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace xh::mixer {

namespace {

// The shift along one axis that brings [low, high] inside [min, max]; the low edge wins when
// the span is longer than the area.
int shiftInto(int low, int high, int min, int max) {
    int shift = 0;
    if (high > max) shift = max - high;
    if (low + shift < min) shift = min - low;
    return shift;
}

}  // namespace

void keepPopupOnScreen(QWidget* popup) {
    if (!popup) return;
    const QRect area = popup->isWindow() ? popup->geometry()
                                         : QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    QScreen* screen = QGuiApplication::screenAt(area.topLeft());
    // A corner beside every screen: the screen the widget belongs to holds it.
    if (!screen) screen = popup->screen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    if (avail.contains(area)) return;
    const QPoint shift(shiftInto(area.left(), area.right(), avail.left(), avail.right()),
                       shiftInto(area.top(), area.bottom(), avail.top(), avail.bottom()));
    // Through the geometry: a window moved by its frame position may land beside it.
    if (popup->isWindow()) popup->setGeometry(area.translated(shift));
    else popup->move(popup->pos() + shift);
}

}  // namespace xh::mixer
