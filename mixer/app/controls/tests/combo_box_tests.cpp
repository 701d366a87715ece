// The drawn drop-down selector: rectangles, row layout, pop-up size and place, selection and
// its device writes, drawing, inline editing; and keeping pop-ups on the screen.
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <memory>

#include "combo_box.h"
#include "custom_combo_box.h"
#include "custom_line_edit.h"
#include "menu_box.h"
#include "popup_placement.h"
#include "support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {


// Every control a test makes is a child of the window, so the tests need not delete them.
// TearDown() then checks that the controls, once gone, left no observer and no reference behind in
// the recording memory.
class Combo : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->move(20, 20);
        window->show();
        // Four button frames of 12 x 10 at (85, 2) of a 100 x 20 control.
        button = writeGrid(dir, QStringLiteral("button.png"), 1, 4, 12, 10);
        takeWarnings();
    }
    void TearDown() override {
        // The window goes first, since its controls still hold their observers and references
        // until they are destroyed. The counts below would otherwise report live controls as
        // leaks.
        window.reset();
        pass();
        EXPECT_EQ(memory.observers, 0);
        EXPECT_EQ(memory.refs(), 0);
        EXPECT_EQ(warnings(), "");
    }
    // A control of 100 x 20 whose pop-up size follows its rows: autoPopupSize() answers with the
    // last argument. The window owns the result. Rows are 15 high with a gap of 1 unless a test
    // says otherwise.
    ComboBoxController* make(int itemHeight = 15, int spacing = 1) {
        return new ComboBoxController(window.get(), QRect(10, 10, 100, 20), QPoint(85, 2), button,
                                      itemHeight, spacing, true);
    }
    // Null both when no pop-up is open and when the open one is not itself a MenuBox, as with the
    // scrolling selector, whose pop-up is a frame around one.
    MenuBox* popupOf(ComboBoxController* c) { return qobject_cast<MenuBox*>(c->popup()); }

    // Declared before the window and so destroyed after it: bound controls still reach the memory
    // while they go.
    RecordingMemory memory;
    std::unique_ptr<QWidget> window;
    QTemporaryDir dir;
    QString button;
};

TEST_F(Combo, RectanglesComeFromTheButtonStripAndTheGeometry) {
    ComboBoxController* four = make();
    EXPECT_EQ(four->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(four->geometry(), QRect(10, 10, 100, 20));
    // Frame height 40 / 4 = 10: (85, 2)..(96, 11); text (3, 1)..(100 - 1 - 12 - 3, 20 - 2).
    EXPECT_EQ(four->buttonRect, QRect(QPoint(85, 2), QPoint(96, 11)));
    // Corners given as two points are inclusive in QRect, so this text area is 82 x 18; the
    // drawing test below cuts out exactly that part.
    EXPECT_EQ(four->textRect, QRect(QPoint(3, 1), QPoint(84, 18)));
    EXPECT_TRUE(four->autoPopupSize());

    // Three frames of 12 x 8: frame height 24 / 3 = 8.
    const QString three = writeGrid(dir, QStringLiteral("three.png"), 1, 3, 12, 8);
    const QString rows = writeGrid(dir, QStringLiteral("rows.png"), 1, 2, 100, 15);
    // The other constructor: a fixed pop-up size, the place of the first row, a row picture, the
    // number and text rectangles of the first row, then the gap. Row height comes from the picture
    // here, so itemHeight() stays 0, and two frames in 30 pixels give the half height of 15.
    auto* pictured = new ComboBoxController(window.get(), QRect(0, 40, 100, 20), QPoint(85, 2),
                                            three, QSize(120, 60), QPoint(2, 3), rows,
                                            QRect(2, 3, 10, 15), QRect(14, 3, 80, 15), 2, false);
    EXPECT_EQ(pictured->buttonRect, QRect(QPoint(85, 2), QPoint(96, 9)));
    EXPECT_EQ(pictured->itemHeight(), 0);
    EXPECT_EQ(pictured->itemImageWidth, 100);
    EXPECT_EQ(pictured->itemImageHalfHeight, 15);
    EXPECT_FALSE(pictured->autoPopupSize());

    // Picture rows: row 1 lies 15 + 2 = 17 lower; its text is the text rectangle less 3 / 1.
    pictured->addItem(QStringLiteral("One"));
    pictured->addItem(QStringLiteral("A rather long second name"), true, 7);
    const ComboItem& second = *pictured->items()[1];
    // The first row starts at (2, 3) and is as large as one frame, 100 x 15. 17 lower that makes x
    // 2..101 and y 20..34.
    EXPECT_EQ(second.rowRect, QRect(QPoint(2, 20), QPoint(101, 34)));
    EXPECT_EQ(second.numberRect, QRect(2, 20, 10, 15));
    // The given text rectangle, 14..93 across, lies at 20..34 once moved down by 17; 3 off each
    // side and 1 off top and bottom leave 17..90 and 21..33.
    EXPECT_EQ(second.textRect, QRect(QPoint(17, 21), QPoint(90, 33)));
    EXPECT_TRUE(second.italic);
    EXPECT_EQ(pictured->itemData(1), QVariant(7));
    EXPECT_EQ(pictured->widestText(), 0) << "picture rows keep a fixed width";

    pictured->firstNumber = 1;
    pictured->slotOpenPopup();
    MenuBox* box = popupOf(pictured);
    ASSERT_NE(box, nullptr);
    // With automatic sizing off, the pop-up keeps the size given to the constructor, whatever its
    // two rows would need.
    EXPECT_EQ(box->size(), QSize(120, 60));
    EXPECT_EQ(box->firstNumber, 1);
    // The pop-up draws its rows from a picture it holds itself, not through a pointer into the
    // control.
    EXPECT_EQ(box->rowImage, &box->ownImage);
    EXPECT_EQ(box->items()[1]->numberRect, QRect(2, 20, 10, 15));
    box->close();
    pass();
}

// Both selectors give the rows of their pop-up the control's alignment and colours.
TEST_F(Combo, BothSelectorsGiveThePopUpRowsTheirLook) {
    auto* custom = new CustomComboBoxController(window.get(), QRect(10, 40, 100, 20), QPoint(85, 2), QString(),
                                                15, 1, true);
    // The pointers are compared with custom to tell the two apart, because both are handled
    // through the base class here.
    for (ComboBoxController* combo : {make(), static_cast<ComboBoxController*>(custom)}) {
        SCOPED_TRACE(combo == custom ? "scrolling" : "plain");
        // The look is set before opening, as the expectations below read it from the pop-up that
        // slotOpenPopup() makes.
        combo->alignment = Qt::AlignRight | Qt::AlignTop;
        combo->itemBackgroundColor = QColor(1, 2, 3);
        combo->highlightBackgroundColor = QColor(4, 5, 6);
        combo->itemTextColor = QColor(7, 8, 9);
        combo->highlightTextColor = QColor(10, 11, 12);
        combo->addItem(QStringLiteral("A"));
        combo->slotOpenPopup();
        ASSERT_NE(combo->popup(), nullptr);
        // The scrolling selector nests its rows one level deeper, so its box is reached through
        // the frame instead of popupOf().
        const MenuBox* box = combo == custom ? custom->frame()->menuBox() : popupOf(combo);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->alignment, int(Qt::AlignRight | Qt::AlignTop));
        EXPECT_EQ(box->backgroundColor, QColor(1, 2, 3));
        EXPECT_EQ(box->highlightBackgroundColor, QColor(4, 5, 6));
        EXPECT_EQ(box->textColor, QColor(7, 8, 9));
        EXPECT_EQ(box->highlightTextColor, QColor(10, 11, 12));
        combo->popup()->close();
        pass();
    }
}

// Contrast of two colours as the web's accessibility rules count it: 1 (none) to 21.
double contrast(const QColor& a, const QColor& b) {
    // Each channel is made linear before weighting, because stored colour values do not grow in
    // step with light. Green carries the greatest weight and blue the least.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mixer's selectors (setup page, tool bar, effect windows): a row that is not chosen reads
// clearly, its drawn text far from its background (at least 4.5 : 1), as the field's does.
TEST_F(Combo, SelectorRowsReadClearly) {
    ComboBoxController* combo = make();
    applySelectorLook(combo);
    combo->addItem(QStringLiteral("MMMM 150Hz"));
    combo->addItem(QStringLiteral("MMMM 80Hz"));
    // Row 0 becomes the current one, which leaves row 1 as the unchosen row to be measured.
    combo->setCurrentIndex(0, false);
    EXPECT_GE(contrast(combo->itemTextColor, combo->itemBackgroundColor), 4.5);
    EXPECT_GE(contrast(combo->textColor, combo->backgroundColor), 4.5);
    combo->slotOpenPopup();
    MenuBox* box = popupOf(combo);
    ASSERT_NE(box, nullptr);
    const QImage shown = box->grab().toImage();
    // With the variable set, the list is also saved as a picture to look at; the test's result
    // does not depend on it.
    if (const QByteArray png = qgetenv("XH_MIXER_LIST_PNG"); !png.isEmpty()) shown.save(QString::fromLocal8Bit(png));
    const QRect row = box->items().at(1)->rowRect;
    // The corner pixel stands for the row's background, since the text keeps a distance from the
    // row's edges.
    const QColor back = shown.pixelColor(row.topLeft());
    // Smoothed glyph edges mix text and background colour, so the pixel farthest from the
    // background counts. The search starts at 1, the contrast of a colour with itself.
    double best = 1;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) best = std::max(best, contrast(shown.pixelColor(x, y), back));
    EXPECT_GE(best, 4.5);
    combo->popup()->close();
}

TEST_F(Combo, PopUpStacksTheRowsInsideItsMargins) {
    ComboBoxController* combo = make(15, 1);
    combo->setMargins(5, 5);
    for (const char* name : {"A", "B", "C"}) combo->addItem(QString::fromLatin1(name));
    // Rows at 5 + n x 16, 5 from each side: x 5..94; text 3 / 1 inside.
    EXPECT_EQ(combo->items()[0]->rowRect, QRect(QPoint(5, 5), QPoint(94, 19)));
    EXPECT_EQ(combo->items()[2]->rowRect, QRect(QPoint(5, 37), QPoint(94, 51)));
    EXPECT_EQ(combo->items()[2]->textRect, QRect(QPoint(8, 38), QPoint(91, 50)));

    combo->grab();
    EXPECT_EQ(combo->displayText(), QStringLiteral("---")) << "no current row";
    // This point lies in the text area, not on the button: a control that is not editable opens
    // from either.
    press(combo, QPoint(40, 10));
    MenuBox* box = popupOf(combo);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(combo->isPressed());
    // 15 + 1 + 15 + 1 + 15 + 2 x 5 = 57 high, as wide as the control, at its bottom-left row.
    EXPECT_EQ(box->geometry(), QRect(combo->mapToGlobal(QPoint(0, 19)), QSize(100, 57)));
    ASSERT_EQ(box->items().size(), 3);
    EXPECT_EQ(box->items()[1]->rowRect.top(), 21);
    EXPECT_EQ(box->items()[2]->rowRect.top(), 37);
    // Having no current row carries over to the pop-up, which then marks none.
    EXPECT_EQ(box->currentIndex(), -1);
    box->close();
    // Closing does not remove the pop-up at once. After one pass of the event loop popup() is
    // null, and the control no longer counts as pressed.
    pass();
    EXPECT_EQ(combo->popup(), nullptr);
    EXPECT_FALSE(combo->isPressed());
}

TEST_F(Combo, AutoWidthWidensByTheOverhangOfTheWidestText) {
    ComboBoxController* combo = make(15, 1);
    combo->setMargins(5, 5);
    combo->popupOffset = QPoint(4, 2);
    const QString wide = QStringLiteral("A name far wider than the text area of a row");
    combo->addItem(QStringLiteral("A"));
    combo->addItem(wide);
    // The first row's text area is 100 - 2 x 5 - 2 x 3 = 84 wide.
    const int overhang = QFontMetrics(combo->font()).horizontalAdvance(wide) - 84;
    ASSERT_GT(overhang, 0);
    combo->slotOpenPopup();
    MenuBox* box = popupOf(combo);
    ASSERT_NE(box, nullptr);
    // Two rows: 15 + 1 + 15 + 2 x 5 = 41 high; the corner 19 + 2 down and 4 across.
    EXPECT_EQ(box->geometry(), QRect(combo->mapToGlobal(QPoint(4, 21)), QSize(100 + overhang, 41)));
    // All rows widen with the pop-up, the short first one too: its right edge moves from 94 by the
    // same overhang.
    EXPECT_EQ(box->items()[0]->rowRect.right(), 94 + overhang);
    EXPECT_EQ(box->items()[1]->textRect.right(), 91 + overhang);
    box->close();
    pass();

    // Without automatic width the long text no longer matters and the pop-up stays at the
    // control's 100. clear() has to reset the widest text as well, or the old width would linger.
    combo->autoWidth = false;
    combo->clear();
    EXPECT_EQ(combo->widestText(), 0);
    combo->addItem(wide);
    combo->addItem(QStringLiteral("B"));
    combo->slotOpenPopup();
    ASSERT_NE(popupOf(combo), nullptr);
    EXPECT_EQ(popupOf(combo)->width(), 100);
    popupOf(combo)->close();
    pass();
}

TEST_F(Combo, ChoosingWritesOnceAndDeviceChangesNeverWriteBack) {
    ComboBoxController* combo = make();
    for (const char* name : {"Clean", "Crunch", "Lead", "Drive"})
        combo->addItem(QString::fromLatin1(name), false, QString::fromLatin1(name).toLower());
    // Bound after the rows exist, so the value that arrives with the next pass finds a row to
    // select.
    combo->bind(xh::client::GtrFxType, 0, &memory);
    pass();
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->displayText(), QStringLiteral("Clean"));
    QSignalSpy selected(combo, &ComboBoxController::selected);

    // Two ways to pick the row that is already current: through the setter with writing on, and as
    // if chosen in the pop-up. Neither reaches the memory.
    combo->setCurrentIndex(0, true);
    combo->slotItemSelected(0);
    EXPECT_TRUE(memory.writes().empty()) << "the current row writes nothing";
    combo->slotItemSelected(2);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::GtrFxType, 0, 2}}));
    // Both calls of slotItemSelected() emit, even the one for the current row, while
    // setCurrentIndex() did not. A listener can thus hear of a choice that changed nothing.
    EXPECT_EQ(selected.count(), 2);
    // With false as second argument the row and its text change but the memory is left alone, so
    // the count stays at one write.
    combo->setCurrentIndex(3, false);
    EXPECT_EQ(memory.writes().size(), 1u);
    EXPECT_EQ(combo->displayText(), QStringLiteral("Drive"));

    memory.deviceChange(xh::client::GtrFxType, 0, 1);
    pass();
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(memory.writes().size(), 1u) << "a device change is not written back";

    // Indices that are not rows change nothing; -1 keeps the text.
    for (int bad : {4, 9, -2}) {
        combo->setCurrentIndex(bad, true);
        combo->setItemText(bad, QStringLiteral("x"));
        EXPECT_TRUE(combo->itemText(bad).isNull());
        EXPECT_FALSE(combo->itemData(bad).isValid());
    }
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->itemData(2), QVariant(QStringLiteral("lead")));
    // Going to no row is accepted and not written, although writing was asked for, and the text of
    // the last row stays on show.
    combo->setCurrentIndex(-1, true);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->displayText(), QStringLiteral("Crunch"));
    EXPECT_EQ(memory.writes().size(), 1u);

    ComboBoxController* unbound = make();
    unbound->addItem(QStringLiteral("a"));
    unbound->addItem(QStringLiteral("b"));
    // Unbound, a request to write still selects the row; there is just no memory to write to, so
    // the recorded count stands.
    unbound->setCurrentIndex(1, true);
    EXPECT_EQ(unbound->currentIndex(), 1);
    EXPECT_EQ(memory.writes().size(), 1u);
}

TEST_F(Combo, ButtonFramesFollowTheState) {
    ComboBoxController* combo = make();
    combo->backgroundColor = QColor(1, 2, 3);
    combo->disabledBackgroundColor = QColor(4, 5, 6);
    combo->addItem(QStringLiteral("A"));
    combo->addItem(QStringLiteral("B"));
    // Grabs the control anew for each call, so the state of the moment is drawn. The point (90, 6)
    // lies inside the button's 85..96 by 2..11.
    auto buttonShows = [&] { return combo->grab().toImage().pixelColor(90, 6); };
    EXPECT_EQ(buttonShows(), cellColour(0, 0));
    EXPECT_EQ(combo->grab().toImage().pixelColor(50, 1), QColor(1, 2, 3));
    press(combo, QPoint(90, 6));
    EXPECT_EQ(buttonShows(), cellColour(0, 2)) << "pressed";
    ASSERT_NE(combo->popup(), nullptr);
    release(combo, QPoint(90, 6));
    // The frame goes back on release although the pop-up is still open: the picture follows the
    // mouse button, not the pop-up.
    EXPECT_EQ(buttonShows(), cellColour(0, 0));
    popupOf(combo)->close();
    pass();

    combo->setEnabled(false);
    EXPECT_EQ(buttonShows(), cellColour(0, 3)) << "disabled";
    EXPECT_EQ(combo->grab().toImage().pixelColor(50, 1), QColor(4, 5, 6));
    // Both ways in are tried while disabled, the mouse and the slot, because either could open the
    // pop-up by itself.
    press(combo, QPoint(90, 6));
    combo->slotOpenPopup();
    EXPECT_EQ(combo->popup(), nullptr) << "a disabled control stays shut";
    EXPECT_FALSE(combo->isPressed());

    ComboBoxController* empty = make();
    press(empty, QPoint(90, 6));
    EXPECT_EQ(empty->popup(), nullptr) << "no rows, no pop-up";
}

TEST_F(Combo, TextShowsTheCurrentRowOrDashes) {
    ComboBoxController* combo = make();
    QFont font = combo->font();
    font.setPixelSize(10);
    combo->setFont(font);
    combo->backgroundColor = QColor(1, 2, 3);
    combo->textColor = QColor(250, 250, 0);
    combo->disabledTextColor = QColor(90, 90, 90);
    combo->addItem(QStringLiteral("Plain"));
    combo->addItem(QStringLiteral("Slanted"), true);
    // What the text area (3, 1)..(84, 18) should hold, drawn by hand.
    auto expected = [&](const QString& text, const QColor& pen, bool italic) {
        // The picture has the size of the text area, so its origin (0, 0) matches (3, 1) of the
        // control. Font, pen and alignment must equal the control's, since the images are compared
        // pixel by pixel.
        QImage image(82, 18, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(1, 2, 3));
        QPainter painter(&image);
        QFont f = font;
        f.setItalic(italic);
        painter.setFont(f);
        painter.setPen(pen);
        painter.drawText(QRect(0, 0, 82, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
        return image;
    };
    auto shown = [&] {
        // Brought to the same format as the hand-drawn picture before comparing, then cut to the
        // text area so that the button stays out of it.
        return combo->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(3, 1, 82, 18);
    };
    EXPECT_EQ(shown(), expected(QStringLiteral("---"), QColor(250, 250, 0), false));
    combo->setCurrentIndex(1, false);
    EXPECT_EQ(shown(), expected(QStringLiteral("Slanted"), QColor(250, 250, 0), true));
    combo->setItemText(1, QStringLiteral("A row name much too long for the text area"));
    // Measured in the italic font, because that is what the row is drawn with and its glyphs can
    // differ in width, which moves the place of the cut.
    const QString elided = QFontMetrics([&] { QFont f = font; f.setItalic(true); return f; }())
                               .elidedText(combo->itemText(1), Qt::ElideRight, 82);
    EXPECT_EQ(shown(), expected(elided, QColor(250, 250, 0), true));
    combo->setEnabled(false);
    // Set to the colour expected() fills with, so that the pen is the one difference the disabled
    // state makes here.
    combo->disabledBackgroundColor = QColor(1, 2, 3);
    combo->setCurrentIndex(0, false);
    EXPECT_EQ(shown(), expected(QStringLiteral("Plain"), QColor(90, 90, 90), false));
}

TEST_F(Combo, PopUpNearTheScreenEdgeStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The control's left edge lies 60 from the right end of the screen. A pop-up of 100 would end
    // 39 past it, and one of 49 starting at row 19 would end 27 below the bottom.
    window->setGeometry(QRect(QPoint(screen.right() - 60, screen.bottom() - 40), QSize(70, 50)));
    ComboBoxController* combo = make();
    combo->move(0, 0);
    for (const char* name : {"A", "B", "C"}) combo->addItem(QString::fromLatin1(name));
    combo->slotOpenPopup();
    ASSERT_NE(combo->popup(), nullptr);
    const QRect placed = combo->popup()->geometry();
    // Three rows of 15 with two gaps of 1 make 47, plus the margins of 1 above and below: 49.
    EXPECT_EQ(placed.size(), QSize(100, 3 * 16 - 1 + 2));
    EXPECT_EQ(placed.right(), screen.right());
    EXPECT_EQ(placed.bottom(), screen.bottom());
    combo->popup()->close();
    pass();
}

TEST_F(Combo, ChoosingInThePopUpSelectsAndCloses) {
    ComboBoxController* combo = make();
    for (const char* name : {"One", "Two", "Three"}) combo->addItem(QString::fromLatin1(name));
    combo->setCurrentIndex(0, false);
    QSignalSpy selected(combo, &ComboBoxController::selected);
    combo->slotOpenPopup();
    QPointer<MenuBox> box = popupOf(combo);
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(box->currentIndex(), 0);
    // Down goes from row 0 to row 1 and Return chooses it, so index 1 is reported once.
    key(box, Qt::Key_Down);
    key(box, Qt::Key_Return);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    EXPECT_EQ(combo->displayText(), QStringLiteral("Two"));
    // The selection is complete before this pass; the pop-up itself is deleted during it, which
    // the QPointer shows.
    pass();
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(combo->popup(), nullptr);
}

TEST_F(Combo, EditableOpensFromTheButtonAndEditsFromTheText) {
    ComboBoxController* combo = make();
    combo->editable = true;
    combo->addItem(QStringLiteral("Scene name that is long"));
    combo->addItem(QStringLiteral("Other"));
    combo->setCurrentIndex(0, false);
    QSignalSpy edited(combo, &ComboBoxController::editTextChanged);

    press(combo, QPoint(40, 10));
    EXPECT_EQ(combo->popup(), nullptr) << "the text area of an editable control does not open";
    ASSERT_NE(combo->editor(), nullptr);
    // The editor covers the text area and leaves the button free, so the list can still be opened
    // from there.
    EXPECT_EQ(combo->editor()->geometry(), combo->textRect);
    // No length was given: the whole name stays in the editor.
    EXPECT_EQ(combo->editor()->text(), QStringLiteral("Scene name that is long"));
    auto* first = combo->editor();
    combo->startEditing();
    EXPECT_EQ(combo->editor(), first) << "one editor at a time";

    combo->editor()->setText(QStringLiteral("Verse"));
    // Emitted by hand in place of a Return key. The control lets go of the editor at once, before
    // any pass of the event loop.
    emit combo->editor()->editingFinished();
    EXPECT_EQ(combo->editor(), nullptr);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Verse"));
    EXPECT_EQ(combo->displayText(), QStringLiteral("Verse"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), QStringLiteral("Verse"));

    combo->maxLength = 3;
    combo->startEditing();
    ASSERT_NE(combo->editor(), nullptr);
    // The length is handed over when an editor is made, so a change to maxLength shows in the next
    // editor.
    EXPECT_EQ(combo->editor()->maxLength(), 3);
    combo->slotEditingFinished();

    press(combo, QPoint(90, 6));
    ASSERT_NE(combo->popup(), nullptr) << "the button still opens";
    popupOf(combo)->close();
    pass();

    combo->editable = false;
    combo->startEditing();
    EXPECT_EQ(combo->editor(), nullptr);
}

TEST_F(Combo, ControlGoesWithItsOpenPopUp) {
    ComboBoxController* combo = make();
    combo->addItem(QStringLiteral("A"));
    combo->slotOpenPopup();
    QPointer<QWidget> popup = combo->popup();
    ASSERT_FALSE(popup.isNull());
    // The control goes while its pop-up is open. The pop-up must go too, or it would stay on the
    // screen with nobody to answer to; one pass is allowed for it.
    delete combo;
    pass();
    EXPECT_TRUE(popup.isNull());
}

TEST(PopupPlacement, MovesOnlyWhatLeavesTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The cases cover a pop-up that fits, one past two edges and one past the right edge alone,
    // whose top must stay where it was. Each edge is corrected independently of the other.
    struct Case {
        QRect placed;
        QRect expected;
    } cases[] = {
        {{screen.left() + 10, screen.top() + 10, 50, 40}, {screen.left() + 10, screen.top() + 10, 50, 40}},
        // 20 past the right edge and 15 past the bottom.
        {{screen.right() - 29, screen.bottom() - 24, 50, 40},
         {screen.right() - 49, screen.bottom() - 39, 50, 40}},
        {{screen.right() - 29, screen.top() + 5, 50, 40}, {screen.right() - 49, screen.top() + 5, 50, 40}},
    };
    for (const Case& c : cases) {
        // Not shown, since placing works on the geometry alone and needs no visible window.
        QWidget popup(nullptr, Qt::Popup);
        popup.setGeometry(c.placed);
        keepPopupOnScreen(&popup);
        EXPECT_EQ(popup.geometry(), c.expected) << c.placed.x() << "," << c.placed.y();
    }
}

}  // namespace
