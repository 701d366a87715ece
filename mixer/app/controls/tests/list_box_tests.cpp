// The in-place list box: click selection and its signals, keys, Tab, renaming, row pictures
// with and without the focus, and per-row text colours.
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

#include "custom_line_edit.h"
#include "list_box.h"
#include "support.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

// Six rows of 100 x 16 in a shown window, with a line edit beside the list to take the focus.
class List : public ::testing::Test {
protected:
    // The six 16-pixel rows fill the 96-pixel list exactly, so a point at height y lies on row y /
    // 16. The tests below choose their rows this way: y 20 is row 1, y 36 is row 2 and y 52 is row
    // 3.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        list = new ListBox(window.get());
        list->setGeometry(0, 0, 100, 96);
        list->backgroundColor = QColor(10, 10, 10);
        list->highlightBackgroundColor = QColor(0, 0, 200);
        list->textColor = QColor(200, 200, 200);
        list->highlightTextColor = QColor(255, 255, 255);
        for (int i = 0; i < 6; ++i) {
            auto* row = new MenuBoxItem;
            row->rowRect = QRect(0, 16 * i, 100, 16);
            row->textRect = QRect(10, 16 * i, 80, 16);
            row->text = QStringLiteral("Scene %1").arg(i + 1);
            list->addItem(row);
        }
        other = new QLineEdit(window.get());
        other->setGeometry(150, 0, 100, 20);
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window. Without this wait the setFocus below might not
        // take effect, and the focus tests would depend on timing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        list->setFocus();
        // Both signals go into one log, because their order matters: a separate spy for each would
        // count them but not show which came first.
        QObject::connect(list, &MenuBox::highlighted, [this](int r) { log << QStringLiteral("h%1").arg(r); });
        QObject::connect(list, &MenuBox::selected, [this](int r) { log << QStringLiteral("s%1").arg(r); });
        takeWarnings();
    }
    // The window owns the list and the line edit as its children, so both are destroyed here, and
    // warnings raised on the way are still checked.
    void TearDown() override {
        window.reset();
        pass();
        EXPECT_EQ(warnings(), "");
    }
    // Reading also empties the log, so each check covers only the signals since the previous one.
    QStringList takeLog() {
        QStringList out = log;
        log.clear();
        return out;
    }

    std::unique_ptr<QWidget> window;
    QPointer<ListBox> list;
    QLineEdit* other = nullptr;
    QStringList log;
    QTemporaryDir dir;
};

TEST_F(List, ClickSelectsAndReportsOnlyAChange) {
    // The empty log after the click shows two things: setting the index from code emits nothing,
    // and neither does a click on the row that is already current.
    list->setCurrentIndex(1);
    press(list, QPoint(50, 20));
    release(list, QPoint(50, 20));
    EXPECT_EQ(takeLog(), QStringList()) << "the current row";
    // 52 / 16 = 3. The press alone selects, with the highlight reported before the selection; the
    // release only disarms.
    press(list, QPoint(50, 52));
    EXPECT_TRUE(list->isArmed());
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("h3"), QStringLiteral("s3")}));
    release(list, QPoint(50, 52));
    EXPECT_FALSE(list->isArmed());
    EXPECT_TRUE(list->isVisible()) << "a list box stays open";

    move(list, QPoint(50, 70), Qt::NoButton);
    EXPECT_EQ(list->currentIndex(), 3) << "moves do not highlight";
    // y 150 is below the 96-pixel list and hits no row, so row 3 stays current.
    press(list, QPoint(50, 150));
    EXPECT_EQ(list->currentIndex(), 3);
    // Valid rows are 0 to 5. An index past either end is ignored and emits nothing.
    list->selectItem(9);
    list->selectItem(-1);
    EXPECT_EQ(takeLog(), QStringList());
}

TEST_F(List, KeysMoveTheHighlightWithoutSelecting) {
    list->setCurrentIndex(0);
    // A page is five rows, so one step from row 0 lands exactly on the last row.
    key(list, Qt::Key_PageDown);
    EXPECT_EQ(list->currentIndex(), 5);
    // Already on row 5, so Down and Page Down stay silent. The log then holds h5 from the first
    // page step and h4 from the final Up, and no s entry, since keys never select here.
    key(list, Qt::Key_Down);
    key(list, Qt::Key_PageDown);
    key(list, Qt::Key_Return);
    key(list, Qt::Key_Escape);
    key(list, Qt::Key_Up);
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("h5"), QStringLiteral("h4")}));
    EXPECT_TRUE(list->isVisible()) << "Escape and Return mean nothing here";
}

TEST_F(List, TabKeepsTheFocusInTheList) {
    ASSERT_TRUE(list->hasFocus()) << "the window could not take the focus";
    // Tab would normally hand the focus to the next widget, here the line edit beside the list.
    key(list, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus());
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(other->hasFocus()) << "other focus changes leave";
}

TEST_F(List, RenamingWritesTheCurrentRow) {
    // 36 / 16 = 2. This press makes row 2 current and is the source of the h2 and s2 checked
    // further down; nothing done while renaming adds to the log.
    press(list, QPoint(50, 36));
    doubleClick(list, QPoint(50, 36));
    EXPECT_EQ(list->editor(), nullptr) << "not editable";
    list->editable = true;
    list->editorBackgroundColor = QColor(1, 2, 3);
    doubleClick(list, QPoint(50, 36));
    auto* editor = list->editor();
    ASSERT_NE(editor, nullptr);
    // The editor covers the row's text rectangle, not the whole row, and starts with the row's
    // text.
    EXPECT_EQ(editor->geometry(), QRect(10, 32, 80, 16));
    EXPECT_EQ(editor->text(), QStringLiteral("Scene 3"));
    EXPECT_EQ(editor->maxLength(), 16);
    EXPECT_EQ(editor->alignment(), Qt::AlignCenter);
    EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(1, 2, 3));
    // Asking for row 1 while row 2 is being edited leaves the open editor in place.
    list->startEditing(1);
    EXPECT_EQ(list->editor(), editor) << "one editor at a time";

    // Escape puts back the text the editor had when it took the focus; the commit keeps it.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    // The event is sent directly so that the editor surely records "Scene 3" before the text is
    // changed.
    QApplication::sendEvent(editor, &in);
    editor->setText(QStringLiteral("Chorus"));
    key(editor, Qt::Key_Escape, true);
    // The commit closes the editor and stores whatever text it holds. Escape has already put the
    // old text back, so the row is unchanged.
    list->slotEditingFinished();
    EXPECT_EQ(list->editor(), nullptr);
    EXPECT_EQ(list->items()[2]->text, QStringLiteral("Scene 3"));

    doubleClick(list, QPoint(50, 36));
    ASSERT_NE(list->editor(), nullptr);
    list->editor()->setText(QStringLiteral("Chorus"));
    // Here the commit is reached through the editor's own signal, which shows that it is connected
    // to the list.
    emit list->editor()->editingFinished();
    EXPECT_EQ(list->editor(), nullptr);
    EXPECT_EQ(list->items()[2]->text, QStringLiteral("Chorus"));
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("h2"), QStringLiteral("s2")}));

    list->setItemText(4, QStringLiteral("Bridge"));
    // Row 6 is one past the end, so the call must do nothing.
    list->setItemText(6, QStringLiteral("none"));
    EXPECT_EQ(list->items()[4]->text, QStringLiteral("Bridge"));
    // The list is still editable at this point; being disabled is enough to refuse an editor.
    list->setEnabled(false);
    list->startEditing(2);
    EXPECT_EQ(list->editor(), nullptr) << "disabled";
}

TEST_F(List, RowPicturesShowTheFocusState) {
    list->setCurrentIndex(2);
    // Three frames of the row height: normal, highlighted with focus, highlighted without.
    list->ownImage = QImage(writeGrid(dir, QStringLiteral("three.png"), 1, 3, 100, 16));
    // The pointer refers to the list's own member, so assigning a new picture to ownImage below
    // changes the rows without setting rowImage again.
    list->rowImage = &list->ownImage;
    ASSERT_TRUE(list->hasFocus());
    QImage shown = list->grab().toImage();
    // x 2 is left of the text, which starts at x 10, so only the picture shows there. y 2 is in
    // row 0 and y 34 in the highlighted row 2.
    EXPECT_EQ(shown.pixelColor(2, 2), cellColour(0, 0));
    EXPECT_EQ(shown.pixelColor(2, 34), cellColour(0, 1));
    other->setFocus(Qt::MouseFocusReason);
    ASSERT_FALSE(list->hasFocus());
    shown = list->grab().toImage();
    EXPECT_EQ(shown.pixelColor(2, 34), cellColour(0, 2)) << "highlighted, focus elsewhere";

    // Two frames of 16 (a 32-pixel picture): the highlighted row shows the lower one.
    list->ownImage = QImage(writeGrid(dir, QStringLiteral("two.png"), 1, 2, 100, 16));
    // The focus is still in the line edit. With two frames there is no separate picture for that
    // state, so the highlighted row uses the second frame.
    shown = list->grab().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), cellColour(0, 0));
    EXPECT_EQ(shown.pixelColor(2, 34), cellColour(0, 1));
}

TEST_F(List, RowsMayCarryTheirOwnTextColours) {
    QFont font = list->font();
    // A fixed pixel size, set on the list and on the reference painter alike, lets the text be
    // compared pixel by pixel.
    font.setPixelSize(10);
    list->setFont(font);
    list->setCurrentIndex(1);
    list->items()[0]->textColor = QColor(255, 0, 0);
    list->items()[1]->highlightTextColor = QColor(0, 255, 0);
    // Draws a row's text area by hand, with the list's own alignment, as the picture the list has
    // to match.
    auto expected = [&](const QColor& fill, const QColor& pen, const QString& text) {
        QImage image(80, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(fill);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(QRect(0, 0, 80, 16), list->alignment, text);
        return image;
    };
    // Images compare equal only in the same format, so the grab is converted to the one the
    // reference uses.
    const QImage shown =
        list->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QColor dark(10, 10, 10), blue(0, 0, 200);
    // Each crop is a row's text rectangle. Row 0 is not current and uses its own textColor; row 1
    // is current and uses its own highlightTextColor.
    EXPECT_EQ(shown.copy(10, 0, 80, 16), expected(dark, QColor(255, 0, 0), QStringLiteral("Scene 1")));
    EXPECT_EQ(shown.copy(10, 16, 80, 16), expected(blue, QColor(0, 255, 0), QStringLiteral("Scene 2")));
    EXPECT_EQ(shown.copy(10, 32, 80, 16),
              expected(dark, QColor(200, 200, 200), QStringLiteral("Scene 3")))
        << "no colour of its own: the list's";
}

}  // namespace
