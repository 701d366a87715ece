// Scene files through the save and open dialogs: the extension, the overwrite question, the
// working folder, failed writes and the round trip.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "settings.h"
#include "support.h"

namespace xh::mixer::test {
namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// While alive, this process obeys file permissions even when it runs as the administrator:
// the override capabilities leave its effective set (they stay permitted, and come back).
class PermissionsObeyed {
public:
    PermissionsObeyed() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                                  (1u << CAP_FOWNER));
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionsObeyed() {
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

class SceneFileTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        MySettings().remove(QStringLiteral("WorkingFolder"));
    }
};

TEST_F(SceneFileTest, TheExtensionIsAppendedOrPutInCapitals) {
    fill(1, 1);
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"live.xh-ln4", "live.XH-LN4"},
        {"live", "live.XH-LN4"},
        {"set.Xh-Ln4", "set.XH-LN4"},
        {"a.XH-LN4", "a.XH-LN4"},
        {"b.XH-LN4.xml", "b.XH-LN4.xml.XH-LN4"},
    };
    for (const auto& c : cases) {
        const QString typed = folder.path() + QLatin1Char('/') + QString::fromLatin1(c.typed);
        const QString written = folder.path() + QLatin1Char('/') + QString::fromLatin1(c.written);
        Answerer answers;
        answers.files << typed;
        ASSERT_TRUE(scenes->writeSceneFile(nullptr, QString())) << c.typed;
        EXPECT_TRUE(QFileInfo::exists(written)) << c.typed;
        EXPECT_EQ(scenes->fileName(), QString::fromLatin1(c.written)) << c.typed;
        EXPECT_TRUE(answers.boxes.isEmpty()) << c.typed;
        QFile::remove(written);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

TEST_F(SceneFileTest, DialogsStartInTheWorkingFolderWhichFollowsTheLastFile) {
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    EXPECT_EQ(scenes->workingFolder(), documents);
    // A relative or missing folder is not taken.
    MySettings().setValue(QStringLiteral("WorkingFolder"), QStringLiteral("relative/folder"));
    EXPECT_EQ(scenes->workingFolder(), documents);
    MySettings().setValue(QStringLiteral("WorkingFolder"), folder.path() + QStringLiteral("/gone"));
    EXPECT_EQ(scenes->workingFolder(), documents);
    scenes->setWorkingFolder(QString());
    scenes->setWorkingFolder(folder.path() + QStringLiteral("/gone/x.XH-LN4"));
    EXPECT_EQ(scenes->workingFolder(), documents);

    fill(1, 1);
    ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/sets")));
    Answerer answers;
    answers.files << folder.path() + QStringLiteral("/sets/show");
    ASSERT_TRUE(scenes->writeSceneFile(nullptr, QStringLiteral("proposal")));
    EXPECT_EQ(scenes->workingFolder(), folder.path() + QStringLiteral("/sets"));
    // The next save proposes the last file's name there; a cancelled one writes nothing.
    EXPECT_FALSE(scenes->writeSceneFile(nullptr, QString()));
    // The open dialog starts there too; cancelled, it reads nothing.
    EXPECT_FALSE(scenes->openSceneFile(nullptr, false));
    ASSERT_EQ(answers.proposed.size(), 3);
    EXPECT_EQ(answers.proposed[0], documents + QStringLiteral("/proposal"));
    EXPECT_EQ(answers.proposed[1], folder.path() + QStringLiteral("/sets/show.XH-LN4"));
    EXPECT_EQ(QFileInfo(answers.proposed[2]).absolutePath(), folder.path() + QStringLiteral("/sets"));
}

TEST_F(SceneFileTest, AnExistingFileIsOverwrittenOnlyWhenTheUserSaysYes) {
    fill(1, 1);
    const QString path = file(QStringLiteral("live.XH-LN4"), "old");
    {
        // No: the dialog comes again, proposing the same path; then cancelled.
        Answerer answers;
        answers.files << folder.path() + QStringLiteral("/live.xh-ln4");
        answers.answers << QMessageBox::No;
        EXPECT_FALSE(scenes->writeSceneFile(nullptr, QStringLiteral("live.XH-LN4")));
        EXPECT_EQ(answers.boxes, QStringList{path + QStringLiteral(" already exists.\nDo you want to overwrite it?")});
        ASSERT_EQ(answers.proposed.size(), 2);
        EXPECT_EQ(answers.proposed[0], answers.proposed[1]);
        EXPECT_EQ(contentOf(path), QByteArray("old"));
    }
    Answerer answers;
    answers.files << path;
    answers.answers << QMessageBox::Yes;
    EXPECT_TRUE(scenes->writeSceneFile(nullptr, QString()));
    EXPECT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(contentOf(path).contains("<XH-LN4File>"));
}

TEST_F(SceneFileTest, WriteThenReadGivesTheSameChunksAndClearsModified) {
    fill(2, 2);
    ASSERT_TRUE(scenes->storeScene(20, QStringLiteral("Last & <least>")));
    ASSERT_TRUE(makeModified(setup->memoryApi()));
    ASSERT_TRUE(scenes->storeScene(7, QStringLiteral("Seven")));
    QList<QByteArray> chunks;
    for (int position : {2, 7, 20}) chunks << scenes->record(position)->data;
    ASSERT_NE(chunks[0], chunks[1]);
    ASSERT_TRUE(scenes->isModified());

    const QString path = folder.path() + QStringLiteral("/round.XH-LN4");
    Answerer answers;
    answers.files << path << path;
    ASSERT_TRUE(scenes->writeSceneFile(nullptr, QString()));
    EXPECT_FALSE(scenes->isModified());
    scenes->initializeScenes();
    ASSERT_TRUE(scenes->isModified());
    ASSERT_TRUE(scenes->openSceneFile(nullptr, false));
    EXPECT_TRUE(answers.boxes.isEmpty());
    int i = 0;
    for (int position : {2, 7, 20}) {
        ASSERT_FALSE(scenes->isSceneEmpty(position)) << position;
        EXPECT_EQ(scenes->record(position)->data, chunks[i++]) << position;
    }
    EXPECT_EQ(scenes->sceneName(20), QStringLiteral("Last & <least>"));
    EXPECT_EQ(scenes->currentScene(), 7);
    EXPECT_EQ(scenes->fileName(), QStringLiteral("round.XH-LN4"));
    EXPECT_FALSE(scenes->isModified());
}

// A save that cannot be made keeps the old file and says so.
TEST_F(SceneFileTest, AFailedSaveKeepsTheOldFileAndReportsFailure) {
    fill(1, 1);
    // A folder that may not be written to.
    const QString locked = folder.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile old(locked + QStringLiteral("/show.XH-LN4"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        PermissionsObeyed obeyed;
        Answerer answers;
        answers.files << old.fileName();
        answers.answers << QMessageBox::Yes;
        EXPECT_FALSE(scenes->writeSceneFile(nullptr, QString()));
        ASSERT_EQ(answers.boxes.size(), 2);
        EXPECT_FALSE(answers.boxes[1].isEmpty());
        EXPECT_EQ(contentOf(old.fileName()), QByteArray("old"));
        EXPECT_EQ(scenes->fileName(), QString());
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // What an administrator cannot write over either: a folder where the file would go. The
    // name is typed without the extension, so the dialog takes it as a file.
    const QString taken = folder.path() + QStringLiteral("/taken.XH-LN4");
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
    Answerer answers;
    answers.files << folder.path() + QStringLiteral("/taken");
    answers.answers << QMessageBox::Yes;
    EXPECT_FALSE(scenes->writeSceneFile(nullptr, QString()));
    ASSERT_EQ(answers.boxes.size(), 2);
    EXPECT_TRUE(answers.boxes[0].startsWith(taken));
    EXPECT_FALSE(answers.boxes[1].isEmpty());
    EXPECT_TRUE(QFileInfo(taken + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(scenes->fileName(), QString());
    EXPECT_TRUE(scenes->isModified());
}


// The scene file shipped as an example loads as it is, with its two scenes and the second one
// current; the other positions stay empty.
TEST_F(SceneFileTest, TheShippedExampleLoadsWithItsTwoScenes) {
    Answerer answers;
    ASSERT_TRUE(scenes->readSceneFile(nullptr, QStringLiteral(XH_EXAMPLE_SCENE_FILE), false));
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join(QLatin1Char('|')).toStdString();
    const QString names[] = {QStringLiteral("Tracking"), QStringLiteral("Mixdown")};
    for (int position = 1; position < kCurrentScenePosition; ++position) {
        if (position <= 2) {
            EXPECT_FALSE(scenes->isSceneEmpty(position)) << position;
            EXPECT_EQ(scenes->sceneName(position), names[position - 1]);
        } else {
            EXPECT_TRUE(scenes->isSceneEmpty(position)) << position;
        }
    }
    EXPECT_NE(scenes->record(1)->data, scenes->record(2)->data);
    EXPECT_EQ(scenes->currentScene(), 2);
    EXPECT_EQ(scenes->fileName(), QStringLiteral("two-scenes.XH-LN4"));
}

// Whatever point a file breaks off at, it is read whole or refused whole: a refused one leaves
// the scenes, the current scene, the file name and the modified state as they were.
TEST_F(SceneFileTest, EveryCutOfAFileIsReadWholeOrRefusedWhole) {
    auto state = [&] { return sceneState(scenes); };
    fill(2, 2);
    ASSERT_TRUE(scenes->storeScene(17, QStringLiteral("Seventeen")));
    const QByteArray whole = sceneDocument(scenes);
    scenes->initializeScenes();
    ASSERT_TRUE(scenes->storeScene(4, QStringLiteral("Mine")));
    scenes->setCurrentScene(4);
    const QString base = file(QStringLiteral("base.XH-LN4"), sceneDocument(scenes));
    ASSERT_TRUE(scenes->readSceneFile(nullptr, file(QStringLiteral("cut.XH-LN4"), whole), false));
    const QStringList read = state();
    ASSERT_EQ(read[0], QStringLiteral("17"));

    const qsizetype end = whole.indexOf("</XH-LN4File>") + 13;
    ASSERT_GT(end, 13);
    for (qsizetype n = 0; n < whole.size(); n += n < end - 40 ? 29 : 1) {
        ASSERT_TRUE(scenes->readSceneFile(nullptr, base, false));
        const QStringList before = state();
        Answerer answers;
        const QString cut = file(QStringLiteral("cut.XH-LN4"), whole.left(n));
        if (n < end) {
            EXPECT_FALSE(scenes->readSceneFile(nullptr, cut, false)) << n;
            EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")}) << n;
            EXPECT_EQ(state(), before) << n;
        } else {
            EXPECT_TRUE(scenes->readSceneFile(nullptr, cut, false)) << n;
            EXPECT_EQ(state(), read) << n;
        }
    }
}

// A file that names an outside document type may hold entity references the reader cannot
// resolve: one inside a chunk would hide the text it stands for, so the file is refused. The
// same file without it loads.
TEST_F(SceneFileTest, AnUnresolvedReferenceInAChunkMakesTheFileInvalid) {
    fill(2, 2);
    QByteArray whole = sceneDocument(scenes);
    whole.replace("<!DOCTYPE XH-LN4>", "<!DOCTYPE XH-LN4 SYSTEM \"scenes.dtd\">");
    ASSERT_TRUE(whole.contains("SYSTEM"));
    const qsizetype chunk = whole.indexOf('>', whole.indexOf("<Scene No=\"2\"")) + 1;
    QByteArray referenced = whole;
    referenced.insert(chunk + 8, "&part;");
    scenes->initializeScenes();
    const QStringList before = sceneState(scenes);
    Answerer answers;
    EXPECT_FALSE(scenes->readSceneFile(nullptr, file(QStringLiteral("ref.XH-LN4"), referenced), false));
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")});
    EXPECT_EQ(sceneState(scenes), before);
    EXPECT_TRUE(scenes->readSceneFile(nullptr, file(QStringLiteral("whole.XH-LN4"), whole), false));
    EXPECT_FALSE(scenes->isSceneEmpty(2));
}

}  // namespace
}  // namespace xh::mixer::test
