// The image scroll bar (layout, hit test, drawing) and the scrolling drop-down list built on
// it (list area, frame size, scroll position that follows the highlight, wheel, closing).
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>

#include <memory>

#include "custom_combo_box.h"
#include "menu_box.h"
#include "scroll_bar.h"
#include "support.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

// One flat colour per picture lets a single sampled pixel tell which picture was drawn there.
QPixmap solid(int w, int h, const QColor& colour) {
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

// Exposes the option the scroll bar hands its style.
class Bar : public CScrollBar {
public:
    using CScrollBar::CScrollBar;
    // initStyleOption() is protected in QScrollBar, hence the subclass. The option is built anew
    // on each call, so it carries the range, value and size the bar has at that moment.
    QStyleOptionSlider option() const {
        QStyleOptionSlider o;
        initStyleOption(&o);
        return o;
    }
    // Asks the bar's style for the rectangle, in the bar's own coordinates, without painting
    // anything.
    QRect rectOf(QStyle::SubControl sc) const {
        const QStyleOptionSlider o = option();
        return style()->subControlRect(QStyle::CC_ScrollBar, &o, sc, this);
    }
    QStyle::SubControl hit(QPoint at) const {
        const QStyleOptionSlider o = option();
        return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &o, at, this);
    }
};

// kTrack belongs to no picture: it is the palette colour that shows wherever the style draws
// nothing.
const QColor kTop(200, 0, 0), kBottom(0, 200, 0), kGrip(0, 0, 200), kFill(200, 200, 0),
    kTrack(10, 10, 10);

// 13 wide, buttons of two 13 x 10 frames, caps of 3, a grip of 5: a 320-pixel groove in 340.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(100, 400);
        bar = new Bar(window.get());
        // One column of two frames makes a 13 x 20 picture: the upper frame is the released
        // button, the lower one the pressed button.
        const QString buttons = writeGrid(dir, QStringLiteral("button.png"), 1, 2, 13, 10);
        // The pictures have to be set before window->show(), because the style takes its copies
        // when the bar is polished.
        bar->upButton = QPixmap(buttons);
        bar->downButton = QPixmap(buttons);
        bar->knobTop = solid(13, 3, kTop);
        bar->knobBottom = solid(13, 3, kBottom);
        bar->knobGrip = solid(13, 5, kGrip);
        bar->knobFill = solid(13, 2, kFill);
        bar->setGeometry(0, 0, 13, 340);
        bar->setPalette(QPalette(kTrack));
        bar->setAutoFillBackground(true);
        // Range 0..5 with a page step of 1 makes six units in all, so the knob is a sixth of the
        // groove.
        bar->setRange(0, 5);
        bar->setPageStep(1);
        window->show();
        takeWarnings();
    }
    void TearDown() override {
        window.reset();
        EXPECT_EQ(warnings(), "");
    }
    std::unique_ptr<QWidget> window;
    Bar* bar = nullptr;
    QTemporaryDir dir;
};

// A bar that is never shown is not polished by itself, so the style's grip stays null until
// ensurePolished() copies it.
TEST_F(ScrollBarTest, PicturesAreCopiedOnPolish) {
    Bar fresh;
    fresh.knobGrip = solid(13, 5, kGrip);
    EXPECT_TRUE(fresh.scrollStyle()->knobGrip.isNull());
    fresh.ensurePolished();
    EXPECT_EQ(fresh.scrollStyle()->knobGrip.height(), 5);
    EXPECT_EQ(fresh.orientation(), Qt::Vertical);
    EXPECT_EQ(bar->style(), bar->scrollStyle());
    // With this hint Qt stops repeated paging once the knob arrives under the mouse.
    EXPECT_TRUE(bar->style()->styleHint(QStyle::SH_Slider_StopMouseOverSlider, nullptr, bar));
}

TEST_F(ScrollBarTest, LayoutOfButtonsGrooveAndKnob) {
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarSubLine), QRect(0, 0, 13, 10));
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarAddLine), QRect(0, 330, 13, 10));
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarGroove), QRect(0, 10, 13, 320));
    // Knob 320 x 1 / (5 + 1) = 53 long; at 2 it is (320 - 53) x 2 / 5 = 106 down.
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarSlider), QRect(0, 10, 13, 53));
    bar->setValue(2);
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarSlider), QRect(0, 116, 13, 53));
    // The knob covers 116..168, so the page areas are 10..115 above it and 169..329 below it. The
    // three parts fill the groove with no gap and no overlap.
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarSubPage), QRect(QPoint(0, 10), QPoint(12, 115)));
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarAddPage), QRect(QPoint(0, 169), QPoint(12, 329)));
    // At the maximum: 267 down, so the knob ends on the groove's last row, 329.
    bar->setValue(5);
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarSlider).bottom(), 329);

    // The value is still 5 here, so the knob covers 277..329: y 100 lies above it and y 300 on it.
    // With the value back at 0 the knob covers 10..62, and the same y 100 lies below it, which
    // makes it the other page area.
    const struct {
        QPoint at;
        QStyle::SubControl expected;
    } hits[] = {{{5, 3}, QStyle::SC_ScrollBarSubLine},  {{5, 335}, QStyle::SC_ScrollBarAddLine},
                {{5, 100}, QStyle::SC_ScrollBarSubPage}, {{5, 300}, QStyle::SC_ScrollBarSlider}};
    for (const auto& h : hits) EXPECT_EQ(bar->hit(h.at), h.expected) << h.at.y();
    bar->setValue(0);
    EXPECT_EQ(bar->hit(QPoint(5, 100)), QStyle::SC_ScrollBarAddPage);

    // A long range: 320 x 1 / 101 = 3, but the knob keeps its three pictures: 3 + 3 + 5.
    bar->setRange(0, 100);
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarSlider).height(), 11);
}

TEST_F(ScrollBarTest, DegenerateLayouts) {
    // With nothing to scroll the knob is gone, and so are the button areas.
    bar->setRange(0, 0);
    EXPECT_TRUE(bar->rectOf(QStyle::SC_ScrollBarSlider).isNull());
    EXPECT_TRUE(bar->rectOf(QStyle::SC_ScrollBarSubLine).isNull());
    bar->setRange(0, 5);
    // No taller than both button frames: no groove.
    bar->resize(13, 20);
    EXPECT_TRUE(bar->rectOf(QStyle::SC_ScrollBarGroove).isNull());
    // The bar is exactly 2 x 10 high, so the lower button starts right where the upper one ends.
    EXPECT_EQ(bar->rectOf(QStyle::SC_ScrollBarAddLine), QRect(0, 10, 13, 10));
    // Without a button picture the groove is the whole bar.
    Bar plain(window.get());
    // This bar lives on the stack although it has a parent. It is destroyed at the end of the test
    // and leaves the window's children then, before TearDown deletes the window.
    plain.setRange(0, 5);
    plain.setPageStep(1);
    plain.setGeometry(20, 0, 13, 60);
    plain.ensurePolished();
    EXPECT_TRUE(plain.rectOf(QStyle::SC_ScrollBarSubLine).isNull());
    EXPECT_EQ(plain.rectOf(QStyle::SC_ScrollBarGroove), QRect(0, 0, 13, 60));
    // 60 / 6 = 10 long, at least the pictures' 0: from the top.
    EXPECT_EQ(plain.rectOf(QStyle::SC_ScrollBarSlider), QRect(0, 0, 13, 10));
}

TEST_F(ScrollBarTest, DrawsKnobPartsAndPressedButtonHalf) {
    // The value is 0, so the knob starts at the top of the groove. Column 6 is the middle of the
    // 13.
    const QImage shown = bar->grab().toImage();
    // Knob 10..62: top 10..12; middle 47 with the grip at 13 + (47 - 5) / 2 = 34..38,
    // fill 13..33 and 39..59; bottom 60..62. The track shows the background.
    const struct {
        int y;
        QColor colour;
    } rows[] = {{5, cellColour(0, 0)}, {10, kTop},    {12, kTop},   {13, kFill},
                {33, kFill},           {34, kGrip},   {38, kGrip},  {39, kFill},
                {59, kFill},           {60, kBottom}, {62, kBottom}, {63, kTrack},
                {335, cellColour(0, 0)}};
    // The rows sit on both sides of each seam (12 and 13, 33 and 34, 38 and 39, 59 and 60, 62 and
    // 63), so a part that is one pixel off fails.
    for (const auto& r : rows) EXPECT_EQ(shown.pixelColor(6, r.y), r.colour) << r.y;

    // Row 335 lies in the lower button, 330..339. Only that button may change its frame; the upper
    // one keeps the released picture.
    press(bar, QPoint(6, 335));
    EXPECT_EQ(bar->grab().toImage().pixelColor(6, 335), cellColour(0, 1)) << "pressed: lower half";
    EXPECT_EQ(bar->grab().toImage().pixelColor(6, 5), cellColour(0, 0));
    release(bar, QPoint(6, 335));
    EXPECT_EQ(bar->grab().toImage().pixelColor(6, 335), cellColour(0, 0));

    bar->setOrientation(Qt::Horizontal);
    bar->resize(100, 13);
    const QImage flat = bar->grab().toImage();
    EXPECT_EQ(flat.pixelColor(5, 6), kTrack) << "a horizontal bar draws nothing";
}

// ---- scrolling drop-down

class DropDown : public ::testing::Test {
protected:
    // A QRect made of two points includes both corners: the list is 156 x 319 and the scroll bar's
    // place 13 x 317. The frame is 185 x 326. The tests' sums start from these sizes.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 400);
        window->move(10, 10);
        window->show();
        combo = new CustomComboBoxController(window.get(), QRect(10, 10, 185, 20), QPoint(170, 2),
                                             writeGrid(dir, QStringLiteral("b.png"), 1, 4, 12, 10),
                                             15, 1, true);
        combo->setMargins(5, 5);
        const QString button = writeGrid(dir, QStringLiteral("up.png"), 1, 2, 13, 10);
        const QString part = writeGrid(dir, QStringLiteral("part.png"), 1, 1, 13, 3);
        // The effect window's layout.
        combo->setListLayout(QSize(185, 326), QRect(QPoint(5, 2), QPoint(160, 320)),
                             QRect(QPoint(167, 3), QPoint(179, 319)), button, button, part, part,
                             part, part, true);
        takeWarnings();
    }
    void TearDown() override {
        window.reset();
        // The warnings are read last, after the widgets are gone and pending events have run, so
        // messages from the closing count too.
        pass();
        EXPECT_EQ(warnings(), "");
    }
    // The number in the text is the row's index.
    void fill(int rows) {
        for (int i = 0; i < rows; ++i) combo->addItem(QStringLiteral("Preset %1").arg(i));
    }
    // In pixels, while the image scroll bar counts rows: one row is 16. It needs an open popup,
    // since frame() is used unchecked.
    int areaScroll() { return combo->frame()->scrollArea()->verticalScrollBar()->value(); }

    std::unique_ptr<QWidget> window;
    CustomComboBoxController* combo = nullptr;
    QTemporaryDir dir;
};

TEST_F(DropDown, FewRowsTakeTheScrollBarsPlace) {
    fill(5);
    // A row of 15 and a gap of 1. Row 1 therefore covers 16..30, and 31 is its gap.
    EXPECT_EQ(combo->rowPitch, 16);
    EXPECT_EQ(combo->items()[1]->rowRect, QRect(QPoint(0, 16), QPoint(155, 30)));
    combo->slotOpenPopup();
    ComboBoxListFrame* frame = combo->frame();
    ASSERT_NE(frame, nullptr);
    // 5 x 16 - 1 = 79 fits in 319: the list takes 185 - 2 x 5 = 175 and the frame shrinks by
    // 319 - 79 = 240 in height, and by 13 + (167 - 180) = 0 in width.
    EXPECT_EQ(combo->listRect, QRect(QPoint(5, 2), QPoint(179, 320)));
    EXPECT_EQ(frame->scrollArea()->geometry(), QRect(5, 2, 175, 79));
    EXPECT_FALSE(frame->scrollBar()->isVisible());
    // The height is 326 - 240 = 86.
    EXPECT_EQ(frame->size(), QSize(185, 86));
    // The frame is placed in screen coordinates, at the control's lower left corner: the control
    // is at (10, 10) and 20 high.
    EXPECT_EQ(frame->geometry().topLeft(), window->mapToGlobal(QPoint(10, 30)));
    EXPECT_EQ(frame->menuBox()->size(), QSize(175, 79));
    // The rows are laid out again for the wider list, so they end at 174 instead of 155. The text
    // is inset by 3 at the sides and by 1 at top and bottom.
    EXPECT_EQ(frame->menuBox()->items()[1]->rowRect, QRect(QPoint(0, 16), QPoint(174, 30)));
    EXPECT_EQ(frame->menuBox()->items()[1]->textRect, QRect(QPoint(3, 17), QPoint(171, 29)));
    frame->close();
    pass();
    EXPECT_EQ(combo->popup(), nullptr);
    EXPECT_FALSE(combo->isPressed());

    // Without the layout: the list fills the control under margins 5 and 5.
    auto* plain = new CustomComboBoxController(window.get(), QRect(10, 40, 100, 20), QPoint(85, 2),
                                               QString(), 15, 1, true);
    plain->setMargins(5, 5);
    plain->addItem(QStringLiteral("a"));
    plain->addItem(QStringLiteral("b"));
    plain->slotOpenPopup();
    ASSERT_NE(plain->frame(), nullptr);
    // 2 x 16 + 2 x 5 = 42 high; list (5, 5)..(94, 36); no scroll bar.
    EXPECT_EQ(plain->popupSize, QSize(100, 42));
    // Here the gap after the last row counts, 2 x 16 = 32, unlike the 5 x 16 - 1 of the list
    // above.
    EXPECT_EQ(plain->listRect, QRect(QPoint(5, 5), QPoint(94, 36)));
    EXPECT_EQ(plain->frame()->scrollBar(), nullptr);
    plain->frame()->close();
    pass();
}

TEST_F(DropDown, AWideRowWidensListAndFrame) {
    fill(4);
    const QString wide = QStringLiteral("A preset name that runs well past the list's right edge");
    combo->addItem(wide);
    // The list is 175 wide, its text area 175 - 2 x 3 = 169.
    const int extra = QFontMetrics(combo->font()).horizontalAdvance(wide) - 169;
    // The text's width depends on the font, so it is measured at run time. If it fitted, extra
    // would not be positive and the sizes expected below would mean nothing.
    ASSERT_GT(extra, 0);
    ASSERT_LT(extra, 185);
    combo->slotOpenPopup();
    ComboBoxListFrame* frame = combo->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(185 + extra, 86));
    EXPECT_EQ(frame->scrollArea()->size(), QSize(175 + extra, 79));
    EXPECT_EQ(frame->menuBox()->width(), 175 + extra);
    // Row 0 has a short text, but it is widened along with the long one.
    EXPECT_EQ(frame->menuBox()->items()[0]->rowRect.right(), 174 + extra);
    EXPECT_EQ(frame->menuBox()->items()[0]->textRect.right(), 171 + extra);
    frame->close();
    pass();

    // A background picture keeps the frame as it is.
    combo->popupBackground = QPixmap(10, 10);
    combo->slotOpenPopup();
    ASSERT_NE(combo->frame(), nullptr);
    // The long row is still in the list, yet the width stays 185. The height still shrinks to the
    // five rows.
    EXPECT_EQ(combo->frame()->size(), QSize(185, 86));
    combo->frame()->close();
    pass();
}

TEST_F(DropDown, HighlightKeepsItsRowInView) {
    fill(25);
    combo->setCurrentIndex(19, false);
    combo->slotOpenPopup();
    ComboBoxListFrame* frame = combo->frame();
    ASSERT_NE(frame, nullptr);
    CScrollBar* bar = frame->scrollBar();
    // (319 + 1) / 16 = 20 visible: 25 rows scroll 0..5; the frame keeps its size.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(frame->size(), QSize(185, 326));
    EXPECT_EQ(frame->scrollArea()->size(), QSize(156, 319));
    EXPECT_EQ(bar->value(), 0) << "row 19 is the last visible one";

    MenuBox* box = frame->menuBox();
    // With the slider at s, rows s..s + 19 are in view, and the slider moves only when the
    // highlight leaves them. Down to row 20 needs 20 - 19 = 1. Page Down stops at the last row,
    // 24, which needs 5. Page Up goes back five rows at a time: 19, 14 and 9 are within 5..24 and
    // leave the slider alone, while row 4 is above and pulls it to 4.
    const struct {
        int key;
        int row;
        int slider;
        int scrolled;  // slider x 16
    } steps[] = {{Qt::Key_Down, 20, 1, 16},   {Qt::Key_PageDown, 24, 5, 80},
                 {Qt::Key_PageUp, 19, 5, 80}, {Qt::Key_PageUp, 14, 5, 80},
                 {Qt::Key_PageUp, 9, 5, 80},  {Qt::Key_PageUp, 4, 4, 64}};
    for (const auto& s : steps) {
        key(box, s.key);
        EXPECT_EQ(box->currentIndex(), s.row);
        EXPECT_EQ(bar->value(), s.slider) << "row " << s.row;
        EXPECT_EQ(areaScroll(), s.scrolled) << "row " << s.row;
    }

    // The wheel towards the user shows later rows, and stops at the ends.
    wheel(box, -120);
    // The first notch goes from 4 to 5, the maximum; the second has nowhere to go.
    EXPECT_EQ(bar->value(), 5);
    wheel(box, -120);
    EXPECT_EQ(bar->value(), 5);
    // Five notches reach 0 and the sixth must not go past it.
    for (int i = 0; i < 6; ++i) wheel(box, 120);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(areaScroll(), 0);
    wheel(box, -120);  // one notch, one row: 1 x 16
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(areaScroll(), 16);
    wheel(box, 120);

    // A one-pixel frame in 92, 92, 92 around the bar.
    const QImage shown = frame->grab().toImage();
    // The scroll bar's place is (167, 3)..(179, 319), so the line runs one pixel outside it:
    // columns 166 and 180, rows 2 and 320.
    EXPECT_EQ(shown.pixelColor(166, 100), QColor(92, 92, 92));
    EXPECT_EQ(shown.pixelColor(180, 100), QColor(92, 92, 92));
    EXPECT_EQ(shown.pixelColor(170, 2), QColor(92, 92, 92));
    EXPECT_EQ(shown.pixelColor(170, 320), QColor(92, 92, 92));
    frame->close();
    pass();
}

TEST_F(DropDown, OpeningOnALateRowStartsScrolled) {
    fill(25);
    combo->setCurrentIndex(22, false);
    combo->slotOpenPopup();
    ASSERT_NE(combo->frame(), nullptr);
    // 22 - 20 + 1 = 3.
    EXPECT_EQ(combo->frame()->scrollBar()->value(), 3);
    // 3 x 16 = 48: the list area is already in step with the slider before any key or wheel event.
    EXPECT_EQ(areaScroll(), 48);
    combo->frame()->close();
    pass();
}

TEST_F(DropDown, EscapeClosesWithoutChoosingAndReturnChooses) {
    fill(25);
    combo->setCurrentIndex(3, false);
    // The spy is created after setCurrentIndex(), so it counts only what happens in the popup.
    QSignalSpy selected(combo, &ComboBoxController::selected);
    combo->slotOpenPopup();
    // The frame is destroyed when it closes. A QPointer turns null then, where a plain pointer
    // would dangle, and that is how the test sees the destruction.
    QPointer<ComboBoxListFrame> frame = combo->frame();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(combo->isPressed());
    // Down moves the highlight in the popup to row 4 only; the control's own index stays at 3
    // until Return takes the highlight over.
    key(frame->menuBox(), Qt::Key_Down);
    key(frame->menuBox(), Qt::Key_Escape);
    pass();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(combo->popup(), nullptr);
    EXPECT_FALSE(combo->isPressed());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(combo->currentIndex(), 3);

    combo->slotOpenPopup();
    frame = combo->frame();
    ASSERT_FALSE(frame.isNull());
    key(frame->menuBox(), Qt::Key_Down);
    key(frame->menuBox(), Qt::Key_Return);
    pass();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(combo->currentIndex(), 4);

    // A press outside the frame closes it.
    combo->slotOpenPopup();
    frame = combo->frame();
    ASSERT_FALSE(frame.isNull());
    // The point is relative to the frame, so negative coordinates fall outside it. The count stays
    // at 1: closing this way chooses nothing.
    press(frame, QPoint(-5, -5));
    pass();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(DropDown, ControlGoesWithItsOpenFrame) {
    fill(3);
    combo->slotOpenPopup();
    QPointer<ComboBoxListFrame> frame = combo->frame();
    ASSERT_FALSE(frame.isNull());
    // The control is deleted while its popup is open and nobody calls close(), so the frame has to
    // go with it. A deleted child leaves its parent, so TearDown does not delete the control
    // again.
    delete combo;
    pass();
    EXPECT_TRUE(frame.isNull());
}

}  // namespace
