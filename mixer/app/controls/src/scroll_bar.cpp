/*
 * Draws a vertical scroll bar from pictures. CScrollBarStyle::layout turns the slider option into
 * part rectangles held in the style; drawing, hit testing and subControlRect call it before using
 * them, so the mouse meets the parts where they are drawn. Controls other than scroll bars go to
 * QCommonStyle. CScrollBar owns the style and hands it the pictures on the Polish event, so they
 * must be set before the bar is first shown.
 */
#include "scroll_bar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace xh::mixer {

// Works in local coordinates along the height. At height 200 with button halves of 10, the groove
// is rows 10 to 189. Range 100 and page 100 give a knob of 180 * 100 / 200 = 90 rows, and position
// 50 offsets it by 90 * 50 / 100 = 45, to rows 55 to 144. The page parts are the rows left on
// either side.
void CScrollBarStyle::layout(const QStyleOptionSlider& opt) const {
    subLineRect = addLineRect = grooveRect = sliderRect = subPageRect = addPageRect = QRect();
    const int range = opt.maximum - opt.minimum;
    const int page = opt.pageStep;
    // With nothing to scroll the rectangles stay invalid and no part is drawn; this also keeps the
    // divisions below from dividing by zero.
    if (range <= 0 || range + page <= 0) return;

    const int w = opt.rect.width();
    const int h = opt.rect.height();
    int hu = 0;
    if (upButton.isNull() || downButton.isNull()) {
        grooveRect = QRect(0, 0, w, h);
    } else {
        // A button picture stacks two looks, the lower one for the active button, so a button is
        // half the picture's height.
        hu = upButton.height() / 2;
        const int hd = downButton.height() / 2;
        subLineRect = QRect(QPoint(0, 0), QPoint(w - 1, hu - 1));
        addLineRect = QRect(QPoint(0, h - hd), QPoint(w - 1, h - 1));
        // Without room between the buttons the groove stays empty, which makes the knob's width 0
        // and its rectangle invalid.
        if (h > hu + hd) grooveRect = QRect(QPoint(0, hu), QPoint(w - 1, h - hd - 1));
    }

    const int grooveH = grooveRect.height();
    const int pictures = knobTop.height() + knobBottom.height() + knobGrip.height();
    // The knob is at least as long as its three fixed pictures together, so they do not overlap.
    const int length = std::max(grooveH * page / (range + page), pictures);
    const int offset = (grooveH - length) * (opt.sliderPosition - opt.minimum) / range;
    sliderRect = QRect(QPoint(0, hu + offset), QPoint(grooveRect.width() - 1, hu + offset + length - 1));
    subPageRect = QRect(QPoint(grooveRect.left(), grooveRect.top()),
                        QPoint(grooveRect.right(), sliderRect.top() - 1));
    addPageRect = QRect(QPoint(grooveRect.left(), sliderRect.bottom() + 1),
                        QPoint(grooveRect.right(), grooveRect.bottom()));
}

void CScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    const auto* opt = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !widget || !opt) {
        QCommonStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    layout(*opt);
    if (opt->orientation != Qt::Vertical) return;

    auto drawButton = [&](const QRect& where, const QPixmap& picture, SubControl which) {
        if (!where.isValid()) return;
        const int half = picture.height() / 2;
        const int y = (opt->activeSubControls & which) ? half : 0;
        painter->drawPixmap(where, picture, QRect(0, y, picture.width(), half));
    };
    drawButton(subLineRect, upButton, SC_ScrollBarSubLine);
    drawButton(addLineRect, downButton, SC_ScrollBarAddLine);

    if (!sliderRect.isValid()) return;
    const int x = sliderRect.left();
    const int w = sliderRect.width();
    const int top = sliderRect.top();
    const int topH = knobTop.height();
    const int m = sliderRect.height() - topH - knobBottom.height();
    const int gripH = knobGrip.height();
    // Centred between the end pictures, with an odd row going below: 80 free rows and a grip of 11
    // leave 34 above and 35 below.
    const int gripTop = top + topH + (m - gripH) / 2;
    if (!knobTop.isNull()) painter->drawPixmap(QRect(x, top, w, topH), knobTop);
    if (!knobBottom.isNull())
        painter->drawPixmap(QRect(x, top + topH + m, w, knobBottom.height()), knobBottom);
    if (!knobGrip.isNull()) painter->drawPixmap(QRect(x, gripTop, w, gripH), knobGrip);
    if (m <= 0 || knobFill.isNull()) return;
    if (knobGrip.isNull()) {
        painter->drawPixmap(QRect(x, top + topH, w, m), knobFill);
        return;
    }
    const int above = gripTop - (top + topH);
    const int below = (top + topH + m) - (gripTop + gripH);
    if (above > 0) painter->drawPixmap(QRect(x, top + topH, w, above), knobFill);
    if (below > 0) painter->drawPixmap(QRect(x, gripTop + gripH, w, below), knobFill);
}

QStyle::SubControl CScrollBarStyle::hitTestComplexControl(ComplexControl control,
                                                          const QStyleOptionComplex* option,
                                                          const QPoint& point,
                                                          const QWidget* widget) const {
    const auto* opt = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !widget || !opt)
        return QCommonStyle::hitTestComplexControl(control, option, point, widget);
    layout(*opt);
    if (subLineRect.contains(point)) return SC_ScrollBarSubLine;
    if (addLineRect.contains(point)) return SC_ScrollBarAddLine;
    if (subPageRect.contains(point)) return SC_ScrollBarSubPage;
    if (addPageRect.contains(point)) return SC_ScrollBarAddPage;
    // Whatever the other parts do not hold counts as the knob, also when layout left the
    // rectangles empty.
    return SC_ScrollBarSlider;
}

QRect CScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl sub, const QWidget* widget) const {
    const auto* opt = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !widget || !opt)
        return QCommonStyle::subControlRect(control, option, sub, widget);
    layout(*opt);
    switch (sub) {
    case SC_ScrollBarSubLine: return subLineRect;
    case SC_ScrollBarAddLine: return addLineRect;
    case SC_ScrollBarSubPage: return subPageRect;
    case SC_ScrollBarAddPage: return addPageRect;
    case SC_ScrollBarSlider: return sliderRect;
    case SC_ScrollBarGroove: return grooveRect;
    default: return QCommonStyle::subControlRect(control, option, sub, widget);
    }
}

int CScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                               QStyleHintReturn* ret) const {
    // With the mouse held on the groove, paging stops once the knob reaches the pointer.
    if (hint == SH_Slider_StopMouseOverSlider) return 1;
    return QCommonStyle::styleHint(hint, option, widget, ret);
}

CScrollBar::CScrollBar(QWidget* parent) : QScrollBar(parent), style_(new CScrollBarStyle) {
    setOrientation(Qt::Vertical);
    // The style draws no groove, so what lies behind the bar has to be painted first and show
    // through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // setStyle does not take ownership, which is why the destructor deletes the style.
    setStyle(style_);
}

CScrollBar::~CScrollBar() {
    // The widget must stop using the style before it goes.
    setStyle(nullptr);
    delete style_;
}

bool CScrollBar::event(QEvent* e) {
    if (e->type() == QEvent::Polish) {
        style_->upButton = upButton;
        style_->downButton = downButton;
        style_->knobTop = knobTop;
        style_->knobBottom = knobBottom;
        style_->knobGrip = knobGrip;
        style_->knobFill = knobFill;
    }
    return QScrollBar::event(e);
}

}  // namespace xh::mixer
