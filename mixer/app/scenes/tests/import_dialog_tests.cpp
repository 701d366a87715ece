// The import dialog: its layout, staged copies applied once on OK and dropped otherwise, and
// another file picked from within.
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "buttons.h"
#include "import_scene_dialog.h"
#include "support.h"

namespace xh::mixer::test {
namespace {

// Drives the import dialog through real clicks and keys and checks what reaches the scene memory.
// The fixture leaves one scene file in the import list and two scenes on the device, and each test
// opens the dialog on that state. Copies staged in the dialog change only its own device list
// until OK or Return commits them. The dialog deletes itself on leaving, so tests watch it through
// a guarded pointer and read the outcome from the scene memory and from signal spies.
class ImportDialogTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(scenes->storeScene(3, QStringLiteral("Verse")));
        ASSERT_TRUE(scenes->storeScene(9, QStringLiteral("Bridge")));
        source = file(QStringLiteral("source.XH-LN4"), document());
        ASSERT_TRUE(scenes->storeScene(1, QStringLiteral("Intro")));
        // The scenes are not reset in between, so this second file holds 1, 3 and 9, while source
        // holds only 3 and 9.
        other = file(QStringLiteral("other.XH-LN4"), document());
        scenes->initializeScenes();
        ASSERT_TRUE(scenes->storeScene(4, QStringLiteral("Mine")));
        ASSERT_TRUE(scenes->storeScene(7, QStringLiteral("Seven")));
        // With true the file goes into the import list, so the device keeps just "Mine" at 4 and
        // "Seven" at 7.
        ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
    }
    void TearDown() override {
        // The pointer is null once the dialog has deleted itself, and deleting null does nothing.
        // A dialog still open must go before the base class tears down the setup it was given.
        delete dialog.data();
        SceneTest::TearDown();
    }
    QByteArray document() { return sceneDocument(scenes); }
    ImportSceneDlg* open() {
        dialog = new ImportSceneDlg(nullptr, setup.get());
        dialog->show();
        dialog->activateWindow();
        // Focus checks and key clicks depend on the window being active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    // Rows count from 0 and positions from 1: stage(2, 6) puts the file's scene 3 on device
    // position 7.
    void stage(int fileRow, int deviceRow) {
        dialog->fileList()->setCurrentIndex(fileRow);
        dialog->deviceList()->setCurrentIndex(deviceRow);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    }
    bool gone() {
        // A deferred delete waits for the event loop, which a test body does not run by itself, so
        // it is delivered here before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }

    QString source, other;
    QPointer<ImportSceneDlg> dialog;
};

TEST_F(ImportDialogTest, ListsTheFileAndTheDeviceWithTheCurrentSceneMarked) {
    scenes->setCurrentScene(4);
    open();
    EXPECT_EQ(dialog->size(), QSize(462, 433));
    EXPECT_EQ(dialog->fileList()->geometry(), QRect(28, 64, 189, 319));
    EXPECT_EQ(dialog->deviceList()->geometry(), QRect(245, 64, 189, 319));
    // The file list ends at x = 28 + 189 = 217 and the device list starts at 245; the button sits
    // in that gap.
    EXPECT_EQ(dialog->importButton()->pos(), QPoint(221, 214));
    EXPECT_EQ(dialog->fileButton()->pos(), QPoint(197, 41));
    EXPECT_EQ(dialog->okButton()->pos(), QPoint(323, 396));
    EXPECT_EQ(dialog->cancelButton()->pos(), QPoint(385, 396));
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_TRUE(dialog->fileList()->hasFocus());
    EXPECT_EQ(dialog->fileList()->currentIndex(), 0);
    EXPECT_EQ(dialog->deviceList()->currentIndex(), 3);
    const auto& files = dialog->fileList()->items();
    const auto& device = dialog->deviceList()->items();
    EXPECT_EQ(files[2]->text, QStringLiteral("Verse"));
    EXPECT_EQ(files[8]->text, QStringLiteral("Bridge"));
    EXPECT_EQ(files[3]->text, QStringLiteral("---"));
    EXPECT_EQ(device[3]->text, QStringLiteral("Mine"));
    EXPECT_EQ(device[3]->textColor, QColor(0, 128, 0));
    EXPECT_EQ(device[3]->highlightTextColor, QColor(0, 255, 0));
    // An invalid colour means none was set: "Seven" is filled but not current, so it gets no
    // marking.
    EXPECT_FALSE(device[6]->textColor.isValid());
    // Right and Left move the focus between the lists.
    QTest::keyClick(dialog, Qt::Key_Right);
    EXPECT_TRUE(dialog->deviceList()->hasFocus());
    QTest::keyClick(dialog, Qt::Key_Left);
    EXPECT_TRUE(dialog->fileList()->hasFocus());
    shoot(dialog, "import_dialog.png");

    // Without a current scene the device list starts on its first row.
    delete dialog.data();
    scenes->setCurrentScene(0);
    open();
    EXPECT_EQ(dialog->deviceList()->currentIndex(), 0);
}

TEST_F(ImportDialogTest, TwoImportsIntoOneSlotCommitOnlyTheSecond) {
    // Position 4 is made current so that the copies onto 7 miss the current scene and need no
    // recall.
    scenes->setCurrentScene(4);
    open();
    QSignalSpy completed(dialog.data(), &ImportSceneDlg::sceneStoreCompleted);
    QSignalSpy sent(dialog.data(), &ImportSceneDlg::sendStoreSceneCommand);
    stage(2, 6);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->deviceList()->items()[6]->text, QStringLiteral("Verse"));
    stage(8, 6);
    EXPECT_EQ(dialog->deviceList()->items()[6]->text, QStringLiteral("Bridge"));
    EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Seven"));  // staged only
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Bridge"));
    EXPECT_EQ(scenes->sceneName(4), QStringLiteral("Mine"));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(sent.count(), 0);  // the current scene stayed
    EXPECT_TRUE(gone());
    // Committing also empties the import list, where scene 3 was "Verse".
    EXPECT_TRUE(scenes->isSceneEmpty(3, true));
}

TEST_F(ImportDialogTest, CancelCommitsNothing) {
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type.
    for (auto leave : {+[](ImportSceneDlg* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); },
                       +[](ImportSceneDlg* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); },
                       +[](ImportSceneDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }}) {
        // Read again on each pass, because applyImport at the end of the previous one empties the
        // import list.
        ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
        open();
        QSignalSpy completed(dialog.data(), &ImportSceneDlg::sceneStoreCompleted);
        stage(2, 6);
        leave(dialog);
        EXPECT_TRUE(gone());
        // The spy keeps its own record, so it can still be read after the dialog is deleted.
        EXPECT_EQ(completed.count(), 0);
        EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Seven"));
        // The staged copy went with the dialog.
        EXPECT_FALSE(scenes->applyImport());
        // applyImport also returns false when it applies copies that miss the current scene, so
        // the name is checked as well.
        EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Seven"));
    }
}

// OK asks first when it would replace the modified current scene; a Return that arrives
// meanwhile commits nothing a second time, and No leaves everything staged.
TEST_F(ImportDialogTest, OkAndReturnTogetherCommitOnce) {
    scenes->setCurrentScene(4);
    open();
    QSignalSpy recalls(scenes, &SceneMemory::sceneRecall);
    QSignalSpy completed(dialog.data(), &ImportSceneDlg::sceneStoreCompleted);
    QSignalSpy sent(dialog.data(), &ImportSceneDlg::sendStoreSceneCommand);
    // Row 3 is position 4, the current scene; together with the modified state this makes OK ask.
    stage(2, 3);
    ASSERT_TRUE(makeModified(setup->memoryApi()));
    {
        Answerer answers;
        answers.answers << QMessageBox::No;
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Parameter is modified.\nOK?")});
    }
    EXPECT_FALSE(gone());
    EXPECT_EQ(scenes->sceneName(4), QStringLiteral("Mine"));
    EXPECT_EQ(completed.count(), 0);

    Answerer answers;
    answers.answers << QMessageBox::Yes;
    // Runs while the question is still open, so the slot is entered a second time inside the first
    // call. It must neither ask again nor commit.
    answers.beforeAnswer = [&] { dialog->slotOkButtonClicked(); };
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(scenes->sceneName(4), QStringLiteral("Verse"));
    EXPECT_EQ(recalls.count(), 1);
    // Unlike a copy to another position, replacing the current scene sends the store command,
    // once.
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(gone());
}

TEST_F(ImportDialogTest, AnotherFileReplacesTheFileListAndKeepsWhatWasStaged) {
    open();
    stage(2, 10);
    Answerer answers;
    answers.files << other;
    QTest::mouseClick(dialog->fileButton(), Qt::LeftButton);
    EXPECT_EQ(answers.proposed.size(), 1);
    // Position 1 is empty in source, so this name can only come from the second file.
    EXPECT_EQ(dialog->fileList()->items()[0]->text, QStringLiteral("Intro"));
    EXPECT_TRUE(dialog->isVisible());
    stage(0, 11);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(gone());
    // Row 10 was staged before the file changed and row 11 after it; one Return commits both, to
    // positions 11 and 12.
    EXPECT_EQ(scenes->sceneName(11), QStringLiteral("Verse"));
    EXPECT_EQ(scenes->sceneName(12), QStringLiteral("Intro"));
}

TEST_F(ImportDialogTest, AnotherFileChosenWithoutTheDeviceClosesTheDialog) {
    open();
    // Set only after the dialog is open, so the change is met when the file is picked.
    setup->setDeviceInUse(true);
    Answerer answers;
    answers.files << other;
    QTest::keyClick(dialog, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(answers.proposed.size(), 1);
    settle(20);
    EXPECT_TRUE(gone());
}

}  // namespace
}  // namespace xh::mixer::test
