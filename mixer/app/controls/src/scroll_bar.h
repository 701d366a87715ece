// A vertical scroll bar drawn entirely from pictures: two buttons (normal above pressed) and a
// knob of top cap, bottom cap, a centred grip and a fill around it. The track is not drawn:
// the scroll bar's own background shows there. GUI thread only.
#pragma once

#include <QCommonStyle>
#include <QPixmap>
#include <QRect>
#include <QScrollBar>

class QStyleOptionSlider;

namespace xh::mixer {

class CScrollBarStyle : public QCommonStyle {
    Q_OBJECT
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub, const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr, QStyleHintReturn* ret = nullptr) const override;

    // Copied from the scroll bar when it is polished.
    QPixmap upButton;
    QPixmap downButton;
    QPixmap knobTop;
    QPixmap knobBottom;
    QPixmap knobGrip;
    QPixmap knobFill;

    // Recomputed from the option and widget before every draw, hit test or rectangle query.
    mutable QRect subLineRect;
    mutable QRect addLineRect;
    mutable QRect grooveRect;
    mutable QRect sliderRect;
    mutable QRect subPageRect;
    mutable QRect addPageRect;

private:
    void layout(const QStyleOptionSlider& option) const;
};

class CScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CScrollBar(QWidget* parent = nullptr);
    ~CScrollBar() override;

    CScrollBarStyle* scrollStyle() const { return style_; }

    // Loaded by the owner before the bar is first shown.
    QPixmap upButton;
    QPixmap downButton;
    QPixmap knobTop;
    QPixmap knobBottom;
    QPixmap knobGrip;
    QPixmap knobFill;

protected:
    bool event(QEvent* event) override;

private:
    CScrollBarStyle* style_;
};

}  // namespace xh::mixer
