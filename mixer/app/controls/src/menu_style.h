// The mixer's dark menu look: menu items, menu-bar items and the menu frame in fixed colours
// over Fusion; everything else is Fusion's. One instance per shown menu.
#pragma once

#include <QImage>
#include <QProxyStyle>

namespace xh::mixer {

class CMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    CMenuStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

    // The 9 x 9 check pictures.
    static const QImage& checkOff();
    static const QImage& checkOn();
};

}  // namespace xh::mixer
