// The drawn list (keys, mouse, wheel, drawing), the dark menu style, the line editor's filter,
// keys and edit menu, and the document opener.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QDoubleValidator>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <memory>

#include "custom_line_edit.h"
#include "menu_box.h"
#include "menu_style.h"
#include "support.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

// Looks for one exact match, both corners of the area included. That suits text, whose smoothed
// edges take mixed colours while its strokes hold the pure one. The area must lie inside the
// image, since Qt warns about reads outside it and the Box fixture expects no warnings.
bool hasPixel(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// Eight rows of 100 x 12 stacked from the top, numbers at the left.
class Box : public ::testing::Test {
protected:
    // Row i covers y 12 * i to 12 * i + 11, so a point at height y lies on row y / 12 and the last
    // row ends at 95. The box is left hidden; a test that needs it on screen shows it.
    void SetUp() override {
        box = new MenuBox(nullptr, Qt::Popup);
        // Closing the box also schedules its deletion. The fixture therefore holds it in a
        // QPointer, which turns null when the box goes.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->resize(100, 96);
        box->backgroundColor = QColor(10, 10, 10);
        box->highlightBackgroundColor = QColor(0, 0, 200);
        box->textColor = QColor(200, 200, 200);
        box->highlightTextColor = QColor(255, 255, 255);
        box->pressedTextColor = QColor(255, 0, 0);
        for (int i = 0; i < 8; ++i) {
            auto* row = new MenuBoxItem;
            row->rowRect = QRect(0, 12 * i, 100, 12);
            row->textRect = QRect(20, 12 * i, 80, 12);
            row->text = QStringLiteral("row %1").arg(i);
            box->addItem(row);
        }
        // Has to be dropped: KeysMoveTheHighlight expects eight rows, not nine.
        box->addItem(nullptr);
        highlighted = std::make_unique<QSignalSpy>(box.data(), &MenuBox::highlighted);
        takeWarnings();
    }
    void TearDown() override {
        highlighted.reset();
        // A test may already have closed and deleted the box. The pointer is then null and the
        // delete does nothing.
        delete box.data();
        EXPECT_EQ(warnings(), "");
    }
    QPointer<MenuBox> box;
    std::unique_ptr<QSignalSpy> highlighted;
};

TEST_F(Box, KeysMoveTheHighlight) {
    EXPECT_EQ(box->items().size(), 8) << "a null row is dropped";
    // With no current row, Up has nowhere to go and leaves the index at -1, while Down enters the
    // list at row 0.
    key(box, Qt::Key_Up);
    EXPECT_EQ(box->currentIndex(), -1);
    key(box, Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), 0);
    key(box, Qt::Key_PageUp);
    EXPECT_EQ(highlighted->count(), 1) << "page up on row 0 is silent";
    // Page steps are five rows, held to the ends of the list: 0 + 5 = 5, then 5 + 5 = 10 becomes
    // 7. Upwards, 7 - 5 = 2, then 2 - 5 becomes 0.
    key(box, Qt::Key_PageDown);
    EXPECT_EQ(box->currentIndex(), 5);
    key(box, Qt::Key_PageDown);
    EXPECT_EQ(box->currentIndex(), 7);
    key(box, Qt::Key_PageDown);
    key(box, Qt::Key_Down);
    // The three signals are for rows 0, 5 and 7. The last two keys found the box on row 7 and
    // emitted nothing.
    EXPECT_EQ(highlighted->count(), 3) << "nothing past the last row";
    key(box, Qt::Key_PageUp);
    EXPECT_EQ(box->currentIndex(), 2);
    key(box, Qt::Key_PageUp);
    EXPECT_EQ(box->currentIndex(), 0);
    // The flag kept in each row has to follow the current index, both when a row gains the
    // highlight and when it loses it.
    EXPECT_TRUE(box->items()[0]->highlighted);
    EXPECT_FALSE(box->items()[2]->highlighted);

    // The step is counted from -1 like from any other index: -1 + 5 = 4.
    box->setCurrentIndex(-1);
    key(box, Qt::Key_PageDown);
    EXPECT_EQ(box->currentIndex(), 4) << "page down from no row";
}

TEST_F(Box, PageDownOnAShortList) {
    MenuBox shortBox;
    for (int i = 0; i < 3; ++i) shortBox.addItem(new MenuBoxItem);
    // From -1 a page would reach row 4, which three rows do not have, so it stops at the last one,
    // row 2.
    shortBox.pageDown();
    EXPECT_EQ(shortBox.currentIndex(), 2);
}

TEST_F(Box, ReleaseOnAnArmedRowChoosesItAndCloses) {
    box->show();
    QSignalSpy activated(box.data(), &MenuBox::activated);
    QSignalSpy selected(box.data(), &MenuBox::selected);
    QSignalSpy gone(box.data(), &MenuBox::destroyMenuBox);
    // 30 / 12 = 2. A move with no button held both highlights the row and arms the box, and a
    // release chooses a row only while the box is armed.
    move(box, QPoint(50, 30), Qt::NoButton);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_TRUE(box->isArmed());
    press(box, QPoint(50, 30));
    EXPECT_TRUE(box->pressedHighlight) << "pressing the highlighted row";
    // The area is row 2's text rectangle. Red is pressedTextColor, so finding it proves that the
    // pressed look is drawn and not just flagged.
    EXPECT_TRUE(hasPixel(box->grab().toImage(), QRect(20, 24, 80, 12), QColor(255, 0, 0)));

    // Leaving drops the pressed look, keeps the highlight and disarms.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    EXPECT_FALSE(box->pressedHighlight);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_FALSE(hasPixel(box->grab().toImage(), QRect(20, 24, 80, 12), QColor(255, 0, 0)));
    // White is highlightTextColor: the row is still drawn as highlighted, only no longer as
    // pressed.
    EXPECT_TRUE(hasPixel(box->grab().toImage(), QRect(20, 24, 80, 12), QColor(255, 255, 255)));
    // The release falls on the highlighted row, yet chooses nothing because the leave disarmed the
    // box. The box also stays open, which the next steps rely on.
    release(box, QPoint(50, 30));
    EXPECT_EQ(selected.count(), 0) << "not armed";

    // 40 / 12 = 3. Moving onto a row arms the box again, so this time press and release choose row
    // 3.
    move(box, QPoint(50, 40), Qt::NoButton);
    press(box, QPoint(50, 40));
    release(box, QPoint(50, 40));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 3);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 3);
    // The box can still be asked here, because closing only posts its deletion.
    EXPECT_FALSE(box->isVisible());
    // Deferred deletions wait for an event loop, which this test does not run, so they are
    // delivered by hand. Only then does the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(gone.count(), 1);
}

TEST_F(Box, PressesBesideTheRows) {
    // The extra 24 pixels give a strip that is inside the box but on no row: y 110 lies there,
    // while y 200 is outside the box altogether.
    box->resize(100, 120);  // rows end at 95
    box->show();
    move(box, QPoint(50, 5), Qt::NoButton);
    ASSERT_TRUE(box->isArmed());
    press(box, QPoint(50, 110));
    EXPECT_FALSE(box->isArmed()) << "a press on no row only disarms";
    EXPECT_TRUE(box->isVisible());
    QSignalSpy selected(box.data(), &MenuBox::selected);
    // The press on the strip has disarmed the box, so this release chooses nothing, although row 0
    // was armed before.
    release(box, QPoint(50, 110));
    EXPECT_EQ(selected.count(), 0);
    press(box, QPoint(50, 200));
    EXPECT_FALSE(box->isVisible()) << "a press outside closes";
}

TEST_F(Box, WheelDirections) {
    QSignalSpy up(box.data(), &MenuBox::mouseWheelScrollUp);
    QSignalSpy down(box.data(), &MenuBox::mouseWheelScrollDown);
    wheel(box, -120);
    wheel(box, 120);
    // 60 / 120 is 0 in whole numbers. A part of a notch is thus not dropped: each of the three
    // events emits exactly one of the two signals.
    wheel(box, 60);  // q = 0 counts as down
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(down.count(), 2);
}

TEST_F(Box, EscapeSignalsAndClosesThePopUp) {
    // Shown first, so that the hidden state at the end is the work of Escape. The box is not
    // deleted yet at that point, since deletion on close is deferred.
    box->show();
    QSignalSpy escape(box.data(), &MenuBox::escapePressed);
    key(box, Qt::Key_Escape);
    EXPECT_EQ(escape.count(), 1);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(Box, DrawsRowsNumbersAndHighlight) {
    box->setCurrentIndex(1);
    // A row's number is its index plus firstNumber, so row 2 shows 2 + 1 = 3.
    box->firstNumber = 1;
    // Only this row gets a number rectangle. It takes x 0 to 19, which the text, starting at x 20,
    // leaves free.
    box->items()[2]->numberRect = QRect(0, 24, 20, 12);
    QFont font = box->font();
    font.setPixelSize(10);
    box->setFont(font);
    const QImage shown = box->grab().toImage();
    // x 95 is close to the right edge, clear of the short row text, so these pixels show the plain
    // fill: y 6 in row 0, y 18 in the highlighted row 1.
    EXPECT_EQ(shown.pixelColor(95, 6), QColor(10, 10, 10));
    EXPECT_EQ(shown.pixelColor(95, 18), QColor(0, 0, 200));

    // The third row's number is 3: compare with the same text drawn by hand.
    QImage expected(20, 12, QImage::Format_ARGB32_Premultiplied);
    expected.fill(QColor(10, 10, 10));
    QPainter painter(&expected);
    painter.setFont(font);
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(QRect(0, 0, 20, 12), Qt::AlignCenter, QStringLiteral("3"));
    painter.end();
    // The formats must match for the images to compare equal, hence the conversion of the crop.
    EXPECT_EQ(shown.copy(0, 24, 20, 12).convertToFormat(expected.format()), expected);
    QImage plain(20, 12, expected.format());
    plain.fill(QColor(10, 10, 10));
    // y 36 is the top of row 3, which has no number rectangle; its left strip must be nothing but
    // background.
    EXPECT_EQ(shown.copy(0, 36, 20, 12).convertToFormat(expected.format()), plain)
        << "no number rectangle, no number";
}

// ---- menu style

QImage render(const QStyleOptionMenuItem& option, QStyle::ControlElement element = QStyle::CE_MenuItem) {
    // Draws one menu element into a fresh image, which the style tests then read pixel by pixel.
    // The image is enlarged by the rectangle's offset so that the option fits wherever it starts.
    CMenuStyle style;
    QImage image(option.rect.size() + QSize(option.rect.x(), option.rect.y()), QImage::Format_RGB32);
    // Magenta is none of the colours the tests expect, so a pixel the style fails to paint cannot
    // pass for background.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    style.drawControl(element, &option, &painter);
    return image;
}

// The plain starting point for the style tests: enabled, not checkable, with no room kept for
// icons or shortcuts. Each test changes only what it is about.
QStyleOptionMenuItem menuItem(QStyleOptionMenuItem::MenuItemType type, int w = 120, int h = 22) {
    QStyleOptionMenuItem option;
    option.rect = QRect(0, 0, w, h);
    option.menuItemType = type;
    option.state = QStyle::State_Enabled;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.maxIconWidth = 0;
    option.reservedShortcutWidth = 0;
    option.direction = Qt::LeftToRight;
    // Measured from the option's own font, so that text sizes and drawn text agree.
    option.fontMetrics = QFontMetrics(option.font);
    return option;
}

TEST(MenuStyle, SeparatorIsOneGreyLineFiveInsideEachEdge) {
    const QImage image = render(menuItem(QStyleOptionMenuItem::Separator, 120, 9));
    const QColor grey(153, 153, 153), back(51, 51, 51);
    // Middle row 0 + 9 / 2 = 4, from x = 5 to 120 - 1 - 5 = 114.
    for (int x = 0; x < 120; ++x) {
        // That makes 110 grey pixels out of 120, with five of background left at each end.
        const bool on = x >= 5 && x <= 114;
        EXPECT_EQ(image.pixelColor(x, 4), on ? grey : back) << "x " << x;
    }
    // The rows directly above and below the line, 3 and 5, must be background, so the line is
    // exactly one pixel thick.
    for (int y : {0, 3, 5, 8}) EXPECT_EQ(image.pixelColor(60, y), back) << "y " << y;
}

TEST(MenuStyle, DisabledHighlightedItemIsBlackOnAGreyBand) {
    QStyleOptionMenuItem option = menuItem(QStyleOptionMenuItem::Normal);
    // Assigned rather than added, which removes the State_Enabled set by menuItem.
    option.state = QStyle::State_Selected;  // not enabled
    option.text = QStringLiteral("Mute");
    const QImage image = render(option);
    // The band leaves 1 pixel at the left, top and bottom and 2 at the right.
    EXPECT_EQ(image.pixelColor(0, 10), QColor(51, 51, 51));
    // In the 120 x 22 item the band runs from x 1 to 117 and from y 1 to 20. The checks take its
    // two opposite corners and points just outside it.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(102, 102, 102));
    EXPECT_EQ(image.pixelColor(117, 20), QColor(102, 102, 102));
    EXPECT_EQ(image.pixelColor(118, 10), QColor(51, 51, 51));
    EXPECT_EQ(image.pixelColor(1, 21), QColor(51, 51, 51));
    bool black = false;
    // Glyph shapes depend on the font, so one pure black pixel is enough. The background and the
    // band are both grey, so black can only come from the text.
    for (int y = 2; y < 20; ++y)
        for (int x = 25; x < 60; ++x) black = black || image.pixelColor(x, y) == QColor(0, 0, 0);
    EXPECT_TRUE(black) << "black text in the text rectangle";
}

TEST(MenuStyle, CheckPictures) {
    const QImage& off = CMenuStyle::checkOff();
    const QImage& on = CMenuStyle::checkOn();
    ASSERT_EQ(off.size(), QSize(9, 9));
    EXPECT_EQ(off.pixelColor(0, 4), QColor(0x72, 0x73, 0x73));
    // The samples fix the size of the centre square by its corners: 3 to 5 when off, with (2, 2)
    // and (6, 5) already black, and the larger 2 to 6 when on.
    EXPECT_EQ(off.pixelColor(2, 2), QColor(0, 0, 0));
    EXPECT_EQ(off.pixelColor(3, 3), QColor(0x32, 0x32, 0x32));
    EXPECT_EQ(off.pixelColor(5, 5), QColor(0x32, 0x32, 0x32));
    EXPECT_EQ(off.pixelColor(6, 5), QColor(0, 0, 0));
    EXPECT_EQ(on.pixelColor(8, 8), QColor(0x03, 0x94, 0xd0));
    EXPECT_EQ(on.pixelColor(1, 4), QColor(0, 0, 0));
    EXPECT_EQ(on.pixelColor(2, 2), QColor(0x32, 0xf9, 0xfa));
    EXPECT_EQ(on.pixelColor(6, 6), QColor(0x32, 0xf9, 0xfa));

    // An unchecked item draws the on picture while pressed, 9 from the left, centred.
    QStyleOptionMenuItem option = menuItem(QStyleOptionMenuItem::Normal);
    option.checkType = QStyleOptionMenuItem::NonExclusive;
    option.checked = false;
    // Centred means 22 / 2 - 9 / 2 = 11 - 4 = 7 in whole numbers. The pictures are converted
    // because render returns RGB32 and equality needs equal formats.
    EXPECT_EQ(render(option).copy(9, 7, 9, 9), off.convertToFormat(QImage::Format_RGB32));
    // checked stays false, so the change of picture comes from the pressed state alone.
    option.state |= QStyle::State_Sunken;
    EXPECT_EQ(render(option).copy(9, 7, 9, 9), on.convertToFormat(QImage::Format_RGB32));
}

TEST(MenuStyle, SubMenuArrowBox) {
    QStyleOptionMenuItem option = menuItem(QStyleOptionMenuItem::SubMenu, 120, 22);
    // Both text roles are made white so that the arrow stands out from the dark background
    // whichever of them it is drawn with.
    option.palette.setColor(QPalette::ButtonText, Qt::white);
    option.palette.setColor(QPalette::WindowText, Qt::white);
    const QImage image = render(option);
    // dim = (22 - 4) / 2 = 9; left = 119 - 9 - 7 = 103 (16 left of the right edge 119);
    // top = 11 - 4 = 7: the arrow lies in x 103..111, y 7..15.
    const QColor back(51, 51, 51);
    // The arrow's exact shape is left open: something must be drawn inside its box, and nothing
    // beside it from x 90 to the right edge.
    bool inside = false;
    for (int y = 0; y < 22; ++y)
        for (int x = 90; x < 120; ++x) {
            const bool drawn = image.pixelColor(x, y) != back;
            if (x >= 103 && x <= 111 && y >= 7 && y <= 15) inside = inside || drawn;
            else EXPECT_FALSE(drawn) << x << ", " << y;
        }
    EXPECT_TRUE(inside);
}

TEST(MenuStyle, FrameAndMenuBarSize) {
    CMenuStyle style;
    QStyleOption option;
    option.rect = QRect(0, 0, 10, 8);
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // A pen the style would not choose itself, so that a missing restore shows up after the frame
    // is drawn.
    painter.setPen(Qt::red);
    style.drawPrimitive(QStyle::PE_FrameMenu, &option, &painter);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red)) << "pen restored";
    painter.end();
    // Two opposite corners are white while the middle keeps the black fill, so the primitive draws
    // an outline and does not fill the menu.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(9, 7), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(5, 4), QColor(0, 0, 0));

    QStyleOptionMenuItem bar = menuItem(QStyleOptionMenuItem::Normal);
    // A content height of 4 is raised to 12 before the margins are added, so both calls must give
    // the same size.
    const QSize small = style.sizeFromContents(QStyle::CT_MenuBarItem, &bar, QSize(30, 4));
    const QSize twelve = style.sizeFromContents(QStyle::CT_MenuBarItem, &bar, QSize(30, 12));
    EXPECT_EQ(small, twelve) << "contents at least 12 high";

    bar.state = QStyle::State_Enabled | QStyle::State_Selected;
    bar.text = QStringLiteral("File");
    const QImage barImage = render(bar, QStyle::CE_MenuBarItem);
    // The image starts out magenta, so black here was painted by the style for the selected item.
    EXPECT_EQ(barImage.pixelColor(1, 1), QColor(0, 0, 0));
}

// ---- line editor

TEST(LineEdit, FilterAdmitsExactlyTheMixersCharacters) {
    NS_XHUtilities::CustomLineEdit edit(nullptr);
    const QValidator* v = edit.validator();
    ASSERT_NE(v, nullptr);
    struct Case {
        const char16_t* text;
        bool accepted;
    };
    // The refused ASCII characters sit together in the table: the braces, the bar and the tilde.
    // Outside ASCII the infinity sign is admitted but the accented letters are not. One bad
    // character, as in the a{b case, refuses the whole text.
    const Case cases[] = {
        {u"{", false},      {u"}", false},       {u"|", false},    {u"~", false},
        {u"\u00e9", false}, {u"\u00df", false},  {u"-", true},     {u",", true},
        {u"\u221e", true},  {u"Ab 9", true},     {u"\"#\\", true}, {u"()[]", true},
        {u"/!$%&*+.:;<=>?@^_'`", true},          {u"a{b", false},  {u"\t", true},
    };
    for (const Case& c : cases) {
        // validate takes both arguments by reference and may change them, so each case gets its
        // own copy and position.
        QString text = QString::fromUtf16(c.text);
        int pos = 0;
        EXPECT_EQ(v->validate(text, pos) == QValidator::Acceptable, c.accepted) << text.toStdString();
    }
}

TEST(LineEdit, EscapeRestoresTheTextItHadOnFocus) {
    QWidget parent;
    parent.setFocusPolicy(Qt::ClickFocus);
    auto* edit = new NS_XHUtilities::CustomLineEdit(&parent);
    edit->setText(QStringLiteral("Vocal"));
    parent.show();
    parent.activateWindow();
    edit->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    // Sent directly so that the text is recorded even where the platform does not give the window
    // the focus.
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->textAtFocus(), QStringLiteral("Vocal"));
    // Changing the text while editing must not touch the remembered one, which Escape needs.
    edit->setText(QStringLiteral("Guitar"));
    QSignalSpy aborted(edit, &NS_XHUtilities::CustomLineEdit::abortEdit);
    // Escape both restores the text and reports the abort, once, so an owner can tell it from a
    // normal finish.
    key(edit, Qt::Key_Escape, true);
    EXPECT_EQ(edit->text(), QStringLiteral("Vocal"));
    EXPECT_EQ(aborted.count(), 1);
}

TEST(LineEdit, EditMenuEntriesAndThePasteRule) {
    NS_XHUtilities::CustomLineEdit edit(nullptr);
    edit.setText(QStringLiteral("abc"));
    // Builds a new menu for each check, because the entries' states are those of the moment it is
    // built. Each entry becomes its text, shortcut and on or off, so a whole menu compares as one
    // list; Paste is the last entry.
    auto entries = [&] {
        std::unique_ptr<QMenu> menu(edit.buildEditMenu());
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + QLatin1Char(' ') + a->shortcut().toString() +
                                           (a->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off")));
        EXPECT_NE(qobject_cast<CMenuStyle*>(menu->style()), nullptr);
        return out;
    };
    // The bar is a character the filter refuses, so Paste is off. Cut and Copy are off because
    // nothing is selected, and Undo because setText clears the history.
    QGuiApplication::clipboard()->setText(QStringLiteral("a|b"));
    EXPECT_EQ(entries(), (QStringList{"&Undo Ctrl+Z off", "&Redo Ctrl+Y off", "-", "Cu&t Ctrl+X off",
                                      "&Copy Ctrl+C off", "&Paste Ctrl+V off"}));
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    // The selection turns on Cut and Copy; the admissible clipboard text turns on Paste.
    edit.selectAll();
    EXPECT_EQ(entries(), (QStringList{"&Undo Ctrl+Z off", "&Redo Ctrl+Y off", "-", "Cu&t Ctrl+X on",
                                      "&Copy Ctrl+C on", "&Paste Ctrl+V on"}));
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(entries().last().endsWith(QStringLiteral("off"))) << "empty clipboard";

    // A floating-point validator asks the validator; none leaves Paste on.
    edit.setValidator(new QDoubleValidator(0, 10, 2, &edit));
    // 20 is above the upper limit of 10, so the validator does not accept it; 2.5 is within the
    // range and the two decimals.
    QGuiApplication::clipboard()->setText(QStringLiteral("20"));
    EXPECT_TRUE(entries().last().endsWith(QStringLiteral("off")));
    QGuiApplication::clipboard()->setText(QStringLiteral("2.5"));
    EXPECT_TRUE(entries().last().endsWith(QStringLiteral("on")));
    // With no validator there is nothing to ask, so even a brace, which the mixer's own filter
    // refuses, can be pasted.
    edit.setValidator(nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("{"));
    EXPECT_TRUE(entries().last().endsWith(QStringLiteral("on")));
}

TEST(Document, MissingDocumentWarnsWithItsPath) {
    // The name is looked up in the application's directory, and the warning has to show that full
    // path.
    const QString expected = QCoreApplication::applicationDirPath() + QStringLiteral("/no-such-manual.pdf");
    QString shown;
    // The warning box is modal and holds openDocument until it is closed. The timer is therefore
    // started first: it fires inside the box's event loop, reads the box and accepts it. Without
    // it the test would wait forever.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    // A failed open returns false once the warning is dismissed. The underscore in the title
    // argument appears as a space in the window title.
    EXPECT_FALSE(openDocument(nullptr, QStringLiteral("no-such-manual.pdf"), QStringLiteral("Tarnmix_XH-LN4")));
    EXPECT_EQ(shown, QStringLiteral("Tarnmix XH-LN4|Failed to load \"%1\" document.").arg(expected));
}

}  // namespace
