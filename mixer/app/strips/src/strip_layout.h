// Layout helpers of the strips: rectangles as the layout tables give them, and the one look
// of the strips' pull-down selectors.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include "abstract_controller.h"
#include "cdial.h"
#include "popup_menu_box.h"
#include "text_slider.h"

namespace xh::mixer {

// Background of the strips' level and pan value fields.
inline const QColor kValueBackground(38, 38, 38);
// A fader double-click sets this level.
inline constexpr int kFaderDoubleClickValue = 103;

// Fills the widget with the picture at path; an empty path leaves the background alone.
inline void setBackgroundPicture(QWidget* widget, const QString& path) {
    if (path.isEmpty()) return;
    QPalette p = widget->palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(path)));
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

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

// A strip knob: a film strip of 121 frames turning from -degrees to +degrees over the range.
inline DialController* makeKnob(QWidget* parent, const QRect& rect, const QString& image,
                                int minimum, int maximum, int degrees, const QString& toolTip) {
    auto* knob = new DialController(parent, rect, image);
    knob->dial()->setRange(minimum, maximum);
    knob->dial()->setMinimumDegree(-degrees);
    knob->dial()->setMaximumDegree(degrees);
    knob->dial()->setNSubImages(121);
    knob->setToolTip(toolTip);
    knob->show();
    return knob;
}

// A strip value field: white centred text on the given background.
inline TextSliderController* makeValueField(QWidget* parent, const QRect& rect,
                                            const QColor& background, const QFont& font,
                                            int minimum = 0, int maximum = 127) {
    auto* field = new TextSliderController(parent, rect);
    field->backgroundColor = background;
    field->textColor = Qt::white;
    field->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    field->minimum = minimum;
    field->maximum = maximum;
    field->setFont(font);
    return field;
}

}  // namespace xh::mixer
