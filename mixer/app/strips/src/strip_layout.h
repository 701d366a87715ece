// Layout helpers of the strips: rectangles as the layout tables give them, and the one look
// of the strips' pull-down selectors.
#pragma once

#include <QColor>
#include <QRect>

#include "popup_menu_box.h"

namespace xh::mixer {

// A rectangle from inclusive corners.
inline QRect corners(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Black field with white text; the pop-up black with white rows and a cyan chosen row, as the
// mixer's other pull-downs. The unset disabled background stays black.
inline void styleSelector(PopupMenuBoxController2* selector) {
    selector->backgroundColor = Qt::black;
    selector->disabledBackgroundColor = Qt::black;
    selector->textColor = Qt::white;
    selector->disabledTextColor = QColor(204, 204, 204);
    selector->popupWindowColor = Qt::black;
    selector->popupTextColor = Qt::white;
    selector->popupItemColor = QColor(16, 155, 190);
    selector->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
}

}  // namespace xh::mixer
