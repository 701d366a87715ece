// The store dialog: what it proposes, the keys while the name is edited, storing under the
// chosen row, and dragging by the top strip.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "abstract_controller.h"
#include "buttons.h"
#include "custom_line_edit.h"
#include "scene_store_dialog.h"
#include "support.h"

namespace xh::mixer::test {
namespace {

// Keeps the dialog under test in a guarded pointer, because the dialog deletes itself when it
// closes and a test must still be able to ask whether it is there.
class StoreDialogTest : public SceneTest {
protected:
    void TearDown() override {
        // The dialog was built on `setup`, which the base class destroys, so it has to go first.
        // After a test that closed it the pointer is null and the delete does nothing.
        delete dialog.data();
        SceneTest::TearDown();
    }
    SceneStoreDlg* open() {
        dialog = new SceneStoreDlg(nullptr, setup.get());
        dialog->show();
        dialog->activateWindow();
        // The focus checks and the keys sent to QApplication::focusWidget() need an active window.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    NS_XHUtilities::CustomLineEdit* editor() { return dialog->nameLabel()->editor(); }
    // Closed and gone.
    bool gone() {
        // A widget deleted on close only queues its deletion. Without an event loop running here,
        // that event has to be delivered by hand before the pointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }
    void key(QWidget* to, Qt::Key key) { QTest::keyClick(to, key); }

    QPointer<SceneStoreDlg> dialog;
};

// Rows count from 0 and positions from 1, so position 5 is row 4. Current scene 0 stands for the
// initial data: with 1 to 3 filled the first empty position is 4, which is row 3. With no position
// empty the proposal falls back to row 0 and the default name "Scene 1", not the stored "S1".
TEST_F(StoreDialogTest, ProposesTheCurrentSceneOrWithTheInitialDataTheFirstEmptyOne) {
    const struct {
        const char* what;
        int filledTo;    // positions 1..filledTo are stored first
        int current;
        const char* drums;  // stored into position 5 under this name, unless null
        int row;
        const char* name;
    } cases[] = {
        {"current filled", 0, 5, "Drums", 4, "Drums"},
        {"current empty", 0, 5, nullptr, 4, "Scene 5"},
        {"initial data, 1-3 filled", 3, 0, nullptr, 3, "Scene 4"},
        {"initial data, all filled", 20, 0, nullptr, 0, "Scene 1"},
    };
    for (const auto& c : cases) {
        // Undoes the stores of the case before. With filledTo 0 the following fill runs no step.
        scenes->initializeScenes();
        fill(1, c.filledTo);
        if (c.drums) {
            ASSERT_TRUE(scenes->storeScene(5, QString::fromLatin1(c.drums)));
        }
        // Set after the stores, so the dialog opens on the case's own current scene whatever
        // storing did to it.
        scenes->setCurrentScene(c.current);
        open();
        EXPECT_EQ(dialog->sceneList()->currentIndex(), c.row) << c.what;
        EXPECT_EQ(dialog->nameLabel()->text(), QString::fromLatin1(c.name)) << c.what;
        // The name is being edited, all of it selected; the rows show the positions' names.
        ASSERT_NE(editor(), nullptr) << c.what;
        EXPECT_TRUE(editor()->hasFocus()) << c.what;
        EXPECT_EQ(editor()->selectedText(), QString::fromLatin1(c.name)) << c.what;
        EXPECT_EQ(editor()->maxLength(), 16) << c.what;
        for (int r = 0; r < 20; ++r) {
            EXPECT_EQ(dialog->sceneList()->items()[r]->text, scenes->sceneName(r + 1)) << c.what << r;
        }
        if (c.drums) shoot(dialog, "store_dialog.png");
        // Deleted outright, since the next open() overwrites the pointer and would leave this
        // dialog alive beside the new one.
        delete dialog.data();
    }
}

TEST_F(StoreDialogTest, LayoutFollowsItsTable) {
    open();
    EXPECT_EQ(dialog->size(), QSize(247, 472));
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->nameLabel()->geometry(), QRect(51, 63, 166, 15));
    EXPECT_EQ(dialog->sceneList()->geometry(), QRect(28, 103, 189, 320));
    EXPECT_EQ(dialog->okButton()->pos(), QPoint(106, 435));
    EXPECT_EQ(dialog->cancelButton()->pos(), QPoint(168, 435));
    EXPECT_EQ(dialog->closeButton()->pos(), QPoint(7, 7));
    const auto& items = dialog->sceneList()->items();
    ASSERT_EQ(items.size(), 20);
    // Rows lie 16 pixels apart and are 15 high: row 19 starts at 19 * 16 = 304 and ends at 318, as
    // a QRect made of two points includes both. Twenty rows fill the list's height of 320.
    EXPECT_EQ(items[19]->rowRect, QRect(QPoint(0, 304), QPoint(188, 318)));
    EXPECT_EQ(items[19]->textRect, QRect(QPoint(26, 305), QPoint(185, 317)));
    EXPECT_EQ(items[19]->numberRect, QRect(QPoint(0, 304), QPoint(20, 318)));
}

TEST_F(StoreDialogTest, ReturnWhileEditingEndsTheEditAndASecondReturnStores) {
    scenes->setCurrentScene(6);
    open();
    QSignalSpy sent(dialog.data(), &SceneStoreDlg::sendStoreSceneCommand);
    QSignalSpy completed(dialog.data(), &SceneStoreDlg::sceneStoreCompleted);
    // The proposed name is fully selected when the dialog opens, so typing replaces "Scene 6"
    // rather than adding to it.
    QTest::keyClicks(editor(), QStringLiteral("Bass"));
    key(editor(), Qt::Key_Return);
    // Asking gone() also delivers a pending deletion, so this proves that the first Return did not
    // close the dialog behind the scenes.
    EXPECT_FALSE(gone());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(editor()->hasFocus());
    EXPECT_EQ(dialog->nameLabel()->text(), QStringLiteral("Bass"));
    EXPECT_TRUE(scenes->isSceneEmpty(6));
    EXPECT_EQ(completed.count(), 0);

    // The editor has lost the focus by now; the key goes to whichever widget took it over, as a
    // user's would.
    key(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(scenes->sceneName(6), QStringLiteral("Bass"));
    EXPECT_FALSE(scenes->isSceneEmpty(6));
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(gone());
}

TEST_F(StoreDialogTest, EscapeWhileEditingGivesTheNameBackAndKeepsTheDialog) {
    scenes->setCurrentScene(3);
    open();
    QTest::keyClicks(editor(), QStringLiteral("Xyz"));
    key(editor(), Qt::Key_Escape);
    EXPECT_FALSE(gone());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameLabel()->text(), QStringLiteral("Scene 3"));
    // A second Escape closes it with nothing stored.
    QSignalSpy completed(dialog.data(), &SceneStoreDlg::sceneStoreCompleted);
    key(QApplication::focusWidget(), Qt::Key_Escape);
    // The spy may outlive its sender and keeps its count, so it can still be read after the dialog
    // is deleted.
    EXPECT_TRUE(gone());
    EXPECT_TRUE(scenes->isSceneEmpty(3));
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(StoreDialogTest, AnotherRowAndOkStoreUnderThatRowWithTheLabelsNameOnce) {
    // Position 10 starts out as "S10" to be overwritten, and its neighbour 9 as "S9" to show a
    // store that lands one row off.
    fill(9, 10);
    scenes->setCurrentScene(2);
    open();
    QTest::keyClicks(editor(), QStringLiteral("Keys"));
    // Choosing row 9 (position 10) ends the edit; the name stays.
    QTest::mouseClick(dialog->sceneList(), Qt::LeftButton, {}, QPoint(60, 16 * 9 + 7));
    // The click at y = 16 * 9 + 7 = 151 falls in the middle of row 9, which spans 144 to 158.
    EXPECT_EQ(dialog->sceneList()->currentIndex(), 9);
    EXPECT_FALSE(editor()->hasFocus());
    EXPECT_EQ(dialog->nameLabel()->text(), QStringLiteral("Keys"));
    QSignalSpy sent(dialog.data(), &SceneStoreDlg::sendStoreSceneCommand);
    QSignalSpy completed(dialog.data(), &SceneStoreDlg::sceneStoreCompleted);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // The dialog object still exists here, as its deletion is only queued until gone() delivers
    // it. The second call must neither store nor signal again, hence the counts of 1 below.
    dialog->slotOkButtonClicked();  // a second OK while the first is done
    EXPECT_EQ(scenes->sceneName(10), QStringLiteral("Keys"));
    EXPECT_EQ(scenes->sceneName(9), QStringLiteral("S9"));
    // Position 2 was current when the dialog opened; the chosen row wins over it, and position 10
    // becomes the current scene.
    EXPECT_TRUE(scenes->isSceneEmpty(2));
    EXPECT_EQ(scenes->currentScene(), 10);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(gone());
}

TEST_F(StoreDialogTest, OnlyThePressInTheTopStripDragsTheDialog) {
    open();
    dialog->move(200, 150);
    // Sends press, move and release straight to the dialog, so no child widget under the point can
    // take them. The global start is worked out once, before the dialog moves, and the later
    // events are measured from it.
    auto drag = [&](QPoint press, QPoint by) {
        const QPoint start = dialog->mapToGlobal(press);
        QMouseEvent down(QEvent::MouseButtonPress, press, start, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(dialog, &down);
        // A move event names no button of its own; the held left button appears only in the set of
        // pressed buttons.
        QMouseEvent move(QEvent::MouseMove, press + by, start + by, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(dialog, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, press + by, start + by, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(dialog, &up);
    };
    // Read back instead of assumed to be (200, 150), so the checks hold wherever the window really
    // landed.
    const QPoint before = dialog->pos();
    // The strip's edge from both sides: a press at y = 32 is just outside and moves nothing, one
    // at y = 31 still drags.
    drag(QPoint(120, 32), QPoint(30, 20));
    EXPECT_EQ(dialog->pos(), before);
    drag(QPoint(120, 31), QPoint(30, 20));
    EXPECT_EQ(dialog->pos(), before + QPoint(30, 20));
    EXPECT_FALSE(dialog->dragging());
}

}  // namespace
}  // namespace xh::mixer::test

namespace xh::mixer::test {
namespace {

// A "CurrentScene" that names no scene the user can select is not taken: storing afterwards
// goes to a user position and the initial data stays.
TEST_F(StoreDialogTest, ACurrentSceneBeyondTheUserScenesIsNotTakenFromAFile) {
    // A copy taken before any store, to compare the initial data against after each round.
    const QByteArray initial = scenes->record(0)->data;
    for (const char* number : {"21", "25", "-1"}) {
        scenes->setCurrentScene(6);
        const QString path = file(QStringLiteral("odd.XH-LN4"),
                                  QByteArray("<XH-LN4File><SceneData/><CurrentScene>") + number +
                                      "</CurrentScene></XH-LN4File>");
        // The read as a whole succeeds; only the odd number in it is passed over, so 6 stays
        // current.
        ASSERT_TRUE(scenes->readSceneFile(nullptr, path, false)) << number;
        EXPECT_EQ(scenes->currentScene(), 6) << number;
        // The settings file's block likewise.
        QXmlStreamReader reader(QByteArray("<Dev><CurrentScene>") + number + "</CurrentScene></Dev>");
        // Steps onto the outer element, so that readSceneElements finds CurrentScene among its
        // children.
        reader.readNextStartElement();
        scenes->readSceneElements(reader);
        EXPECT_EQ(scenes->currentScene(), 6) << number;

        // Sets the odd number directly, past the readers' check, so the dialog has to cope with it
        // on its own.
        scenes->setCurrentScene(std::atoi(number));
        open();
        EXPECT_GE(dialog->sceneList()->currentIndex(), 0) << number;
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(gone()) << number;
        EXPECT_EQ(scenes->sceneName(0), QStringLiteral("Initial Data")) << number;
        EXPECT_EQ(scenes->record(0)->data, initial) << number;
        EXPECT_FALSE(scenes->isSceneEmpty(1)) << number;
        // Empties position 1 again; otherwise the check above would pass in the next round on this
        // round's store.
        scenes->initializeScenes();
    }
}

}  // namespace
}  // namespace xh::mixer::test
