/*
 * Paints menus and menu bars in a fixed dark scheme and leaves the other controls to Fusion.
 * drawControl handles menu bar items, separators and ordinary items in turn, each branch ending
 * with its own painter restore. An ordinary item is built up in layers: background, highlight,
 * check mark or icon, text with shortcut, submenu arrow. Positions are computed left to right and
 * mirrored through visualRect for right-to-left items.
 */
#include "menu_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace xh::mixer {

namespace {

const QColor kItemBackground(51, 51, 51);
const QColor kHighlight(3, 148, 208);
const QColor kHighlightDisabled(102, 102, 102);
const QColor kGrey(153, 153, 153);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kMenuBarDisabledText(0, 40, 57);

// An odd size lets the centre block sit evenly. A change also affects the centre ranges passed to
// makeCheck and the offset of 4 that centres the mark in drawControl.
constexpr int kCheckSize = 9;
constexpr int kCheckLeft = 9;
constexpr int kTextMargin = 5;
// The mark covers pixels 9 to 17 of the row, so a column of 20 keeps the text clear of it.
constexpr int kMinCheckColumn = 20;

// Draws a one-pixel border, then the ring, then a square centre whose bounds are inclusive: 3 to 5
// gives a 3 by 3 block with a two-pixel ring, 2 to 6 a 5 by 5 block with a one-pixel ring.
QImage makeCheck(QRgb border, QRgb ring, QRgb centre, int centreFrom, int centreTo) {
    QImage image(kCheckSize, kCheckSize, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    for (int y = 0; y < kCheckSize; ++y)
        for (int x = 0; x < kCheckSize; ++x) {
            QRgb c = ring;
            if (x == 0 || y == 0 || x == kCheckSize - 1 || y == kCheckSize - 1) c = border;
            else if (x >= centreFrom && x <= centreTo && y >= centreFrom && y <= centreTo) c = centre;
            image.setPixel(x, y, c);
        }
    return image;
}

}  // namespace

// The proxy style takes ownership of the Fusion style created here.
CMenuStyle::CMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

const QImage& CMenuStyle::checkOff() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QImage image = makeCheck(qRgb(0x72, 0x73, 0x73), qRgb(0, 0, 0),
                                          qRgb(0x32, 0x32, 0x32), 3, 5);
    return image;
}

const QImage& CMenuStyle::checkOn() {
    static const QImage image = makeCheck(qRgb(0x03, 0x94, 0xd0), qRgb(0, 0, 0),
                                          qRgb(0x32, 0xf9, 0xfa), 2, 6);
    return image;
}

void CMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameMenu) {
        const QPen pen = painter->pen();
        painter->setPen(kWhite);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height; without the
        // adjustment the right and bottom edges would fall outside.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->setPen(pen);
        return;
    }
    // Draws no panel, which leaves the menu bar's own background visible.
    if (element == PE_PanelMenuBar) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
    // The cast gives null for an option of another type, and such calls go to Fusion along with
    // the other elements.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || (element != CE_MenuItem && element != CE_MenuBarItem)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, false);
    const QRect r = item->rect;
    const bool enabled = item->state & State_Enabled;
    const bool underline = styleHint(SH_UnderlineShortcut, item, widget);

    if (element == CE_MenuBarItem) {
        if (enabled && (item->state & State_Selected)) painter->fillRect(r, kBlack);
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        // The ampersand is still consumed as a mnemonic marker; only the underline disappears.
        if (!underline) flags |= Qt::TextHideMnemonic;
        const QPixmap pixmap = item->icon.pixmap(proxy()->pixelMetric(PM_SmallIconSize, item, widget),
                                                 enabled ? QIcon::Normal : QIcon::Disabled);
        // An icon replaces the text of a menu bar item; the two are not shown together.
        if (!pixmap.isNull()) {
            proxy()->drawItemPixmap(painter, r, flags, pixmap);
        } else {
            painter->setPen(enabled ? kWhite : kMenuBarDisabledText);
            painter->drawText(r, flags, item->text);
        }
        painter->restore();
        return;
    }

    painter->fillRect(r, kItemBackground);
    const int h = r.height();
    const bool rtl = item->direction == Qt::RightToLeft;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        int w = 0;
        if (!item->text.isEmpty()) {
            painter->setFont(item->font);
            proxy()->drawItemText(painter, r.adjusted(kTextMargin, 0, -kTextMargin, 0),
                                  Qt::AlignLeft | Qt::AlignVCenter, item->palette, enabled,
                                  item->text, QPalette::Text);
            // Width the line must leave free: a 40-pixel text gives 45, so the line starts 50
            // pixels from the left edge. Without text it spans the row between the margins.
            w = item->fontMetrics.horizontalAdvance(item->text) + kTextMargin;
        }
        painter->setPen(kGrey);
        const int y = r.top() + h / 2;
        painter->drawLine(r.left() + kTextMargin + (rtl ? 0 : w), y,
                          r.right() - kTextMargin - (rtl ? w : 0), y);
        painter->restore();
        return;
    }

    const bool highlighted = item->state & (State_Selected | State_Sunken);
    // Filled inside the row, so a rim of the item background remains around the highlight.
    if (highlighted) painter->fillRect(r.adjusted(1, 1, -2, -1), enabled ? kHighlight : kHighlightDisabled);

    const bool checkedOn = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    // Only checkable items without an icon get the drawn mark; with an icon, the checked state
    // shows through the icon itself below.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->icon.isNull()) {
        // An enabled item being pressed already shows the mark as on.
        const bool on = checkedOn || (enabled && (item->state & State_Sunken));
        // In a row 22 high the mark starts at 11 - 4 = 7 and covers 7 to 15, centred on 11.
        QRect box(r.left() + kCheckLeft, r.top() + h / 2 - 4, kCheckSize, kCheckSize);
        box = visualRect(item->direction, r, box);
        painter->drawImage(box.topLeft(), on ? checkOn() : checkOff());
    }

    // The column follows the widest icon but never drops below the minimum: a maxIconWidth of 16
    // gives 20, and the text starts at 25.
    const int c = std::max(item->maxIconWidth, kMinCheckColumn);
    const QRect column = visualRect(item->direction, r, QRect(r.left(), r.top(), c, h));
    if (!item->icon.isNull()) {
        QIcon::Mode mode = enabled ? ((item->state & State_Selected) ? QIcon::Active : QIcon::Normal)
                                   : QIcon::Disabled;
        const QPixmap pixmap =
            item->icon.pixmap(proxy()->pixelMetric(PM_SmallIconSize, item, widget), mode,
                              checkedOn ? QIcon::On : QIcon::Off);
        // The logical size is used so that a high-density pixmap is centred by the space it takes
        // up: 32 pixels at a ratio of 2 count as 16.
        QRect target(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        target.moveCenter(column.center());
        // A checked icon is set off by one pixel right and down, in addition to its On picture.
        if (checkedOn) target.translate(1, 1);
        painter->drawPixmap(target.topLeft(), pixmap);
    }

    // Disabled text is black even on a highlighted row.
    painter->setPen(!enabled ? kBlack : highlighted ? kWhite : kGrey);
    // In a left-to-right row 200 wide, with a column of 20 and 40 reserved for shortcuts, the text
    // gets 200 - 20 - 5 - 40 - 14 = 121 pixels, from 25 to 145.
    QRect textRect(r.left() + c + kTextMargin, r.top() + 2,
                   r.width() - c - kTextMargin - item->reservedShortcutWidth - 14, h - 4);
    textRect = visualRect(item->direction, r, textRect);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (!underline) flags |= Qt::TextHideMnemonic;
    QString text = item->text;
    // Qt puts the shortcut after a tab in the item's text. It is drawn before the item font is
    // set, so the bold of a default item affects the label alone.
    if (const int tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
        const QRect shortcutRect = visualRect(
            item->direction, r,
            QRect(QPoint(textRect.right(), textRect.top()), QPoint(r.right(), r.bottom())));
        painter->drawText(shortcutRect, flags, text.mid(tab + 1));
        text = text.left(tab);
    }
    QFont font = item->font;
    if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->drawText(textRect, flags | Qt::AlignLeft, text);

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // A row 22 high gives a 9-pixel arrow box starting at 11 - 4 = 7.
        const int dim = (h - 4) / 2;
        const bool appRtl = QApplication::layoutDirection() == Qt::RightToLeft;
        const QRect arrowBox = visualRect(
            item->direction, r, QRect(r.right() - dim - 7, r.top() + h / 2 - dim / 2, dim, dim));
        // The option is const and belongs to the caller, so the arrow gets its own copy, with the
        // state reduced to enabled or not.
        QStyleOptionMenuItem copy = *item;
        copy.rect = arrowBox;
        copy.state = enabled ? State_Enabled : State_None;
        if (item->state & State_Selected) copy.palette.setBrush(QPalette::ButtonText, kWhite);
        // Going through proxy() lets a style wrapped around this one draw the arrow.
        proxy()->drawPrimitive(appRtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &copy,
                               painter, widget);
    }
    painter->restore();
}

QSize CMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                   const QSize& size, const QWidget* widget) const {
    if (type == CT_MenuBarItem)
        return QProxyStyle::sizeFromContents(type, option, size.expandedTo(QSize(0, 12)), widget);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

}  // namespace xh::mixer
