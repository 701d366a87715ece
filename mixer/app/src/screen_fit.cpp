/*
 * Fits a fixed-size window to a small screen: fittedSize picks the window's size, keptInside its
 * corner through keptBetween on each axis, and makePageScroller the scroll area for what is cut
 * off.
 */
#include "screen_fit.h"

#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace xh::mixer {

QSize fittedSize(QSize page, QSize available, int bar) {
    int w = page.width(), h = page.height();
    const int aw = std::max(available.width(), 1), ah = std::max(available.height(), 1);
    const bool tall = h > ah;
    // With an 800 x 600 page, a 1000 x 500 area and a bar of 16, the result is 816 x 500.
    if (tall) {
        h = ah;
        w += bar;  // the vertical bar beside the page
    }
    if (w > aw) {
        w = aw;
        if (!tall) h = std::min(h + bar, ah);  // the horizontal bar below it
    }
    return QSize(w, h);
}

int scrollBarExtent(const QWidget* widget) {
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
}

int keptBetween(qint64 v, int size, int low, int high) {
    // The inner max keeps the upper bound from falling below low, which std::clamp requires.
    return int(std::clamp<qint64>(v, low, std::max<qint64>(low, qint64(high) - size + 1)));
}

QPoint keptInside(QPoint at, QSize size, const QRect& area) {
    return QPoint(keptBetween(at.x(), size.width(), area.left(), area.right()),
                  keptBetween(at.y(), size.height(), area.top(), area.bottom()));
}

QScrollArea* makePageScroller(QWidget* parent, QWidget* page) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the page.
    scroll->setWidget(page);
    return scroll;
}

}  // namespace xh::mixer
