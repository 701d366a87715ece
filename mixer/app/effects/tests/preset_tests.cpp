// Effect presets: saving and loading through the window, the preset selector's rows, folders
// and drops.
#include <QDir>
#include <QFile>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QSignalSpy>
#include <QUrl>

#include "custom_combo_box.h"
#include "qpnpreset/preset_access.h"
#include "settings.h"
#include "support.h"
#include "xhclient/elements.h"

namespace xh::mixer::test {
namespace {

// Drives EffectWindow objects directly, with no manager between, and follows a preset from the
// file dialog to the module's component and the selector's rows. FxFolder supplies the modules.
// writePreset makes files under a chosen class id, and the fixture answers the dialogs and
// collects the messages. A window must be open on a module before writePreset can save from it,
// and each test gets rid of its windows before the fixture's model goes.
const QRect kMainFrame(100, 100, 600, 400);

Kestrafin::Qpn::PathString nativePath(const QString& path) { return path.toStdString(); }

// Writes a preset file of a module's class id (index into its appendClassIds list).
void writePreset(QObject* module, const QString& path, int idIndex = 0) {
    // An ASSERT in a helper like this returns from the helper only. The calling test runs on, and
    // its later checks then fail for want of the file.
    auto* effect = qobject_cast<IXHEffect*>(module);
    ASSERT_NE(effect, nullptr);
    std::vector<Kestrafin::FUID> ids;
    effect->appendClassIds(&ids);
    ASSERT_LT(idIndex, int(ids.size()));
    // The component has to exist by now, so the tests open a window on the module before they call
    // this.
    ASSERT_NE(effect->getComponent(), nullptr);
    // The id is the one picked by idIndex, not the one the module currently shows: index 1 of the
    // strip gives a stereo preset without any linked channels.
    ASSERT_TRUE(::mixer::PresetFileAccess(effect->getComponent()).save(nativePath(path), ids[size_t(idIndex)]));
}

// Windows come back as raw pointers that the test owns. They refer to `model`, so they have to be
// gone when the fixture is destroyed.
class EffectPresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A working folder kept from an earlier test would fill the selector of the next window,
        // so the settings go before any window is made.
        MySettings().remove(QStringLiteral("FX"));
        ASSERT_TRUE(dir.isValid());
        // The result is dropped on purpose: it empties the list, so that TearDown sees only this
        // test's warnings.
        takeWarnings();
    }
    void TearDown() override {
        // The hook is static and may hold references to the test's locals, so it must not outlive
        // the test.
        EffectWindow::setFileDialogHook({});
        EXPECT_EQ(takeWarnings(), QStringList());
    }
    EffectWindow* stripWindow() {
        // The insert is set before the window is built on channel 0, so the window finds it there
        // from the start.
        model.memory->change(client::ChFxInsPrePatch, 0, 1);
        return new EffectWindow(model.setup, model.memory.get(), false, 0, 0, 0, kMainFrame);
    }
    EffectWindow* masterWindow() {
        // The reverb module shown follows FxRevType at this moment: 0 gives Hall, 1 gives Room.
        return new EffectWindow(model.setup, model.memory.get(), true, 0, 0, 6, kMainFrame);
    }
    void answerDialog(const QString& path) {
        // The path is captured by value because the hook outlives this call. Save and open get the
        // same answer, and an empty path counts as a cancelled dialog.
        EffectWindow::setFileDialogHook([path](EffectWindow*, bool) { return path; });
    }
    static QStringList rows(const CustomComboBoxController* combo) {
        // Texts in row order, so a comparison checks the order too. A test that doesn't care about
        // it sorts the result first.
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    Model model;
    // Each box is recorded as its kind and text, "Q:" for a question and "W:" for a warning, and a
    // question gets the reply in `answer`.
    Messages messages;
    QTemporaryDir dir;
};

TEST_F(EffectPresetTest, SaveAppendsTheExtensionOnceAndListsTheFile) {
    FxFolder fx({QStringLiteral("chstrip")});
    QObject* module = fx.module(QStringLiteral("chstrip"));
    // The test module saves its "state" property and puts what it loads into "loaded", so the
    // bytes can be followed through the file.
    module->setProperty("state", QByteArray("bright"));
    QPointer<EffectWindow> w = stripWindow();
    // The extension is matched in any case and written in lower case: Bright.QPNPRESET becomes
    // Bright.qpnpreset, not Bright.QPNPRESET.qpnpreset.
    answerDialog(file(QStringLiteral("Bright.QPNPRESET")));
    w->fileSave();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("Bright.qpnpreset"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Bright.QPNPRESET.qpnpreset"))));
    EXPECT_EQ(rows(w->presetCombo()), QStringList{QStringLiteral("Bright")});
    EXPECT_EQ(w->presetCombo()->currentIndex(), 0);
    EXPECT_EQ(w->channelPreset(0), file(QStringLiteral("Bright.qpnpreset")));
    // Saving through the dialog also remembers the folder, under a key of the strip's own.
    EXPECT_EQ(MySettings().value("FX/FX0/WorkingFolder0").toString(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(messages.shown, QStringList());

    // Saving again asks first; No opens the dialog again, whose cancel ends the command.
    int dialogs = 0;
    EffectWindow::setFileDialogHook([&](EffectWindow*, bool save) {
        EXPECT_TRUE(save);
        // The first answer lacks the extension, yet the question must name Bright.qpnpreset. The
        // second is empty, which cancels.
        return ++dialogs == 1 ? file(QStringLiteral("Bright")) : QString();
    });
    messages.answer = QMessageBox::No;
    w->fileSave();
    // One dialog before the question and one after the No. A third would mean that the cancel was
    // not taken as the end.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages.shown, QStringList{"Q:" + file(QStringLiteral("Bright.qpnpreset")) +
                                          " already exists.\nDo you want to overwrite it?"});

    // Loading it back hands the state to the component and adds no second row, twice over.
    answerDialog(file(QStringLiteral("Bright.qpnpreset")));
    w->fileOpen();
    w->fileOpen();
    EXPECT_EQ(module->property("loaded").toByteArray(), QByteArray("bright"));
    EXPECT_EQ(rows(w->presetCombo()), QStringList{QStringLiteral("Bright")});
    delete w;
}

TEST_F(EffectPresetTest, CloseDuringTheOverwriteQuestionWaitsForItAndWritesNothing) {
    FxFolder fx({QStringLiteral("chstrip")});
    QObject* module = fx.module(QStringLiteral("chstrip"));
    module->setProperty("state", QByteArray("old"));
    QPointer<EffectWindow> w = stripWindow();
    const QString path = file(QStringLiteral("Old.qpnpreset"));
    answerDialog(path);
    w->fileSave();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file's bytes with the state "old", for comparison after the second save.
    const QByteArray before = saved.readAll();
    saved.close();

    // With a different state, a write that slipped through would change the file's bytes.
    module->setProperty("state", QByteArray("new"));
    QSignalSpy closed(w.data(), &EffectWindow::closed);
    bool aliveInQuestion = false;
    setEffectMessageHook([&](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) {
        w->close();  // the manager closes the window while the question is up
        // Running the events here gives a deletion queued by close() its chance while fileSave()
        // is still on the stack.
        pass();
        aliveInQuestion = !w.isNull() && closed.isEmpty();
        // Even a Yes must not write once the window has been asked to close.
        return QMessageBox::Yes;
    });
    w->fileSave();
    EXPECT_TRUE(aliveInQuestion);
    // Only now, with fileSave() back, may the window go. The spy keeps its count after the sender
    // is deleted.
    pass();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
}

TEST_F(EffectPresetTest, CloseDuringAWarningWaitsForIt) {
    FxFolder fx({QStringLiteral("chstrip")});
    QPointer<EffectWindow> w = stripWindow();
    QSignalSpy closed(w.data(), &EffectWindow::closed);
    bool aliveInWarning = false;
    setEffectMessageHook([&](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) {
        w->close();
        pass();
        aliveInWarning = !w.isNull() && closed.isEmpty();
        return QMessageBox::Ok;
    });
    // A missing file is the simplest way to raise a warning box. The window must outlive it, since
    // loadPresetFile() still has to return through it.
    EXPECT_FALSE(w->loadPresetFile(file(QStringLiteral("Missing.qpnpreset"))));
    EXPECT_TRUE(aliveInWarning);
    pass();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(EffectPresetTest, LoadRefusesOtherEffectsAndReportsFailures) {
    FxFolder fx({QStringLiteral("chstrip"), QStringLiteral("hall")});
    QPointer<EffectWindow> w = stripWindow();
    QPointer<EffectWindow> hallWindow = masterWindow();  // gives the hall module an editor
    // A sound preset file, but under the hall's class id, which the strip window must refuse.
    writePreset(fx.module(QStringLiteral("hall")), file(QStringLiteral("Hall.qpnpreset")));
    QFile damaged(file(QStringLiteral("Damaged.qpnpreset")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a preset");
    damaged.close();

    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {file(QStringLiteral("Hall.qpnpreset")), QStringLiteral("W:This preset file doesn't match effect type.")},
        // No id readable: the load goes on and reports its own failure.
        {file(QStringLiteral("Damaged.qpnpreset")), QStringLiteral("W:Failed to load preset file.")},
        {file(QStringLiteral("Missing.qpnpreset")),
         QStringLiteral("W:No such file or directory : ") + file(QStringLiteral("Missing.qpnpreset"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.shown.clear();
        EXPECT_FALSE(w->loadPresetFile(c.path));
        EXPECT_EQ(messages.shown, QStringList{c.message});
        // A failed load must not leave the channel with the path of a preset it never took.
        EXPECT_EQ(w->channelPreset(0), QString());
    }
    messages.shown.clear();
    // An empty path is what a cancelled dialog gives: no load and no message either.
    EXPECT_FALSE(w->loadPresetFile(QString()));
    EXPECT_EQ(messages.shown, QStringList());
    delete w;
    delete hallWindow;
}

TEST_F(EffectPresetTest, ChannelStripListsBothOfItsIdsAndNothingElse) {
    FxFolder fx({QStringLiteral("chstrip"), QStringLiteral("hall")});
    QPointer<EffectWindow> hallWindow = masterWindow();
    QPointer<EffectWindow> first = stripWindow();
    QObject* strip = fx.module(QStringLiteral("chstrip"));
    writePreset(strip, file(QStringLiteral("Mono.qpnpreset")), 0);
    writePreset(strip, file(QStringLiteral("Stereo.qpnpreset")), 1);
    writePreset(fx.module(QStringLiteral("hall")), file(QStringLiteral("Hall.qpnpreset")));
    // Right contents under the wrong extension. Together with Hall.qpnpreset, right extension but
    // wrong id, it must stay out of the list.
    QFile::copy(file(QStringLiteral("Mono.qpnpreset")), file(QStringLiteral("Mono.txt")));
    delete first;
    // The list is filled when a window is built, so the folder has to be in the settings before
    // the next one is made.
    MySettings().setValue("FX/FX0/WorkingFolder0", dir.path());
    QPointer<EffectWindow> w = stripWindow();
    QStringList listed = rows(w->presetCombo());
    // Sorted, as only the set of names matters here.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Mono", "Stereo"}));
    // Filling again adds nothing that is already there.
    w->fillPresetList(dir.path(), false);
    EXPECT_EQ(w->presetCombo()->count(), 2);
    delete w;
    delete hallWindow;
}

TEST_F(EffectPresetTest, MasterListsTheStandardFolderFirstAndATypeChangeReplacesTheList) {
    FxFolder fx({QStringLiteral("hall"), QStringLiteral("room")});
    // The window is opened on Room and then switched to Hall, so that both modules have a
    // component for writePreset.
    model.memory->change(client::FxRevType, 0, 1);
    QPointer<EffectWindow> seed = masterWindow();  // room editor
    model.memory->change(client::FxRevType, 0, 0);
    pass();  // hall editor too
    const QString hallFolder = EffectWindow::standardPresetFolder(0);
    const QString roomFolder = EffectWindow::standardPresetFolder(1);
    EXPECT_TRUE(hallFolder.endsWith("/QPN3 Presets/Kestrafin Media Technologies/Sorvo Hall"));
    EXPECT_TRUE(roomFolder.endsWith("/QPN3 Presets/Kestrafin Media Technologies/Sorvo Room"));
    QDir().mkpath(hallFolder);
    QDir().mkpath(roomFolder);
    writePreset(fx.module(QStringLiteral("hall")), hallFolder + "/Cathedral.qpnpreset");
    writePreset(fx.module(QStringLiteral("hall")), file(QStringLiteral("MyHall.qpnpreset")));
    writePreset(fx.module(QStringLiteral("room")), roomFolder + "/Studio.qpnpreset");
    delete seed;
    // The remembered folder belongs to the reverbs' own key. Its file must come after the one from
    // the standard folder.
    MySettings().setValue("FX/SORVO/WorkingFolder0", dir.path());

    QPointer<EffectWindow> w = masterWindow();
    EXPECT_EQ(rows(w->presetCombo()), (QStringList{"Cathedral", "MyHall"}));
    model.memory->change(client::FxRevType, 0, 1);
    pass();
    // The rows of the old type are dropped, not added to: Cathedral and MyHall are gone, and
    // Studio comes from Room's standard folder.
    EXPECT_EQ(rows(w->presetCombo()), QStringList{"Studio"});
    delete w;
    // These folders lie outside the fixture's temporary one, so they have to be removed here or
    // later tests would list their files.
    QDir(hallFolder).removeRecursively();
    QDir(roomFolder).removeRecursively();
}

TEST_F(EffectPresetTest, SwitchingChannelsSelectsThatChannelsPreset) {
    FxFolder fx({QStringLiteral("chstrip")});
    // Channel 1 gets an insert of its own, next to the one stripWindow() sets on channel 0.
    model.memory->change(client::ChFxInsPrePatch, 1, 2);
    QPointer<EffectWindow> w = stripWindow();
    answerDialog(file(QStringLiteral("One.qpnpreset")));
    w->fileSave();
    w->setEffectChannel(1);
    answerDialog(file(QStringLiteral("Two.qpnpreset")));
    w->fileSave();
    // An ASSERT, because the row numbers checked below mean nothing unless One is row 0 and Two is
    // row 1.
    ASSERT_EQ(rows(w->presetCombo()), (QStringList{"One", "Two"}));
    w->setEffectChannel(0);
    EXPECT_EQ(w->presetCombo()->currentIndex(), 0);
    w->setEffectChannel(2);
    // Nothing was saved or loaded on channel 2, so no row is selected, though the list still holds
    // both.
    EXPECT_EQ(w->presetCombo()->currentIndex(), -1);
    w->setEffectChannel(1);
    EXPECT_EQ(w->presetCombo()->currentIndex(), 1);
    delete w;
}

TEST_F(EffectPresetTest, DropsTakeOnlyExistingPresetFiles) {
    FxFolder fx({QStringLiteral("chstrip")});
    QPointer<EffectWindow> w = stripWindow();
    writePreset(fx.module(QStringLiteral("chstrip")), file(QStringLiteral("Drop.QPNPRESET")));
    QFile other(file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    struct Case {
        QString path;
        bool accepted;
    };
    // The file must both exist and carry the extension, in any case: notes.txt fails the second
    // test and Gone.qpnpreset the first.
    const Case cases[] = {
        {file(QStringLiteral("Drop.QPNPRESET")), true},
        {file(QStringLiteral("notes.txt")), false},
        {file(QStringLiteral("Gone.qpnpreset")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from refused, so that an accepted event can only be the window's doing.
        enter.setAccepted(false);
        QApplication::sendEvent(w, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(EffectWindow::presetPathFromDrop(&drop), c.accepted ? c.path : QString());
        // The refused drops are sent as well: they must neither load anything nor raise a message.
        QApplication::sendEvent(w, &drop);
    }
    EXPECT_EQ(messages.shown, QStringList());
    EXPECT_EQ(rows(w->presetCombo()), QStringList{"Drop"});
    // A dropped file is used where it lies, so its path keeps the upper-case extension that a save
    // would have turned to lower case.
    EXPECT_EQ(w->channelPreset(0), file(QStringLiteral("Drop.QPNPRESET")));
    // A drop leaves the remembered folder alone.
    EXPECT_FALSE(MySettings().contains("FX/FX0/WorkingFolder0"));
    delete w;
}

// The program's own file dialogs, answered as a user would cancel them: where they start and
// the file name they propose.
TEST_F(EffectPresetTest, WithoutADocumentsFolderTheDialogsStartAtHomeWithNoFileName) {
    FxFolder fx({QStringLiteral("chstrip")});
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    // The first half of the test needs a home folder without Documents, and the end of the test
    // puts it back that way.
    ASSERT_FALSE(QFileInfo::exists(documents));
    EXPECT_EQ(documentsFolder(), QDir::homePath());
    QPointer<EffectWindow> w = stripWindow();
    struct Seen {
        QString folder, name;
        bool save = false;
    };
    QList<Seen> seen;
    QTimer answer;
    // No hook is set here, so real dialogs open and block in their own event loop. The timer fires
    // inside that loop and closes them.
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A tick that finds no dialog open is ignored.
        if (!dialog) return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The "?" stands for a field not found, so that case fails the check for an empty name
        // instead of passing it.
        seen << Seen{dialog->directory().absolutePath(), name ? name->text() : QStringLiteral("?"),
                     dialog->acceptMode() == QFileDialog::AcceptSave};
        dialog->reject();
    });
    answer.start();
    w->fileSave();
    w->fileOpen();
    answer.stop();
    // One entry for the save and one for the open. The ASSERT also guards seen[0] below.
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.folder.toStdString(), QDir::homePath().toStdString());
        EXPECT_EQ(s.name.toStdString(), "");
    }
    EXPECT_TRUE(seen[0].save);
    // The folder's name must not be taken for a preset name and given the extension.
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/Documents.qpnpreset")));
    EXPECT_EQ(messages.shown, QStringList());

    // Once the folder exists, they start there.
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(documentsFolder(), documents);
    // Removed again at once, because a Documents folder left behind would fail the ASSERT at the
    // head of this test on the next run.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    delete w;
}

}  // namespace
}  // namespace xh::mixer::test
