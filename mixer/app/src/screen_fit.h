// Windows of a fixed size on screens too small for them: the size that the available area
// holds, a place inside it, and the scroll area that carries the page the window cannot show.
#pragma once

#include <QPoint>
#include <QtGlobal>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace xh::mixer {

// The fixed size for a page of `page` on an available area of `available`: the page itself
// when it fits, else cut to the area with room for the scroll bars (`bar` wide) it then needs.
QSize fittedSize(QSize page, QSize available, int bar);
// The width of a scroll bar in the widget's style.
int scrollBarExtent(const QWidget* widget);
// `v` moved into [low, high - size + 1], where a window of `size` from there ends at `high` at
// the latest; the low edge first where the size does not fit. Wide, as a stored place may lie
// anywhere in the int range.
int keptBetween(qint64 v, int size, int low, int high);
// The top-left corner that keeps a window of `size` placed at `at` inside `area` (both edges
// inclusive); where it is larger, its top and left edges are kept.
QPoint keptInside(QPoint at, QSize size, const QRect& area);
// A frameless scroll area on `parent` that carries `page`, showing scroll bars only where the
// page is larger; it draws nothing of its own and takes no focus, so where the page fits the
// window looks as without it.
QScrollArea* makePageScroller(QWidget* parent, QWidget* page);

}  // namespace xh::mixer
