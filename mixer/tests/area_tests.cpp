// Scene files, views, drops, the failure boxes and closing, on the real device memory object
// with the simulated XH-LN4.
#include <QDialog>
#include <QDir>
#include <QAbstractButton>
#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "mute_solo.h"
#include "quorvel/chunks.h"
#include "scene_memory.h"
#include "settings.h"
#include "test_support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh::mixer::testing;
using namespace xh;
using enum xh::client::Element;

namespace {

// Fixture for the tests below. Each test gets its own temporary folder for the files it writes.
// The base SetUp runs first, and a folder that could not be made ends the test there, because a
// fatal failure in SetUp skips the test body.
class AreaTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }
    // Writes content under name in the test's folder and returns the full path. WriteOnly
    // truncates, so a name used again in a loop holds just the latest content. The file closes as
    // the function returns, so the caller reads it complete. The check is an EXPECT because ASSERT
    // needs a function that returns void.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Asked of the window on each call and not kept, since some tests replace the window, and a
    // stored pointer would then belong to the destroyed one. scenes() goes through it for the same
    // reason.
    AreaManager* area() { return window->areaManager(); }
    // Connected, with the device's answers to the first requests (state, then version) in.
    void startAnswered() {
        // The wait for startupSceneHandled() keeps the start-up step from falling into the middle
        // of a test that fills or clears scenes. A failed ASSERT here returns from this helper
        // only, and the test that called it goes on.
        start(true);
        ASSERT_TRUE(waitUntil([&] { return connected() && area()->startupSceneHandled(); }));
    }
    SceneMemory* scenes() { return area()->setupData()->sceneMemory(); }

    QTemporaryDir folder;
};

// The device's scene chunk at start-up: every scene of a file must be one the device takes.
QByteArray startChunk() {
    // The model has to live until the chunk is written, as the chunk is made from its image.
    // QByteArray copies the bytes, so the result does not depend on the local chunk.
    xh::quorvel::MemoryModel model;
    const auto chunk = xh::quorvel::WriteMemoryChunk(xh::quorvel::SceneList(), model.image(),
                                                     xh::quorvel::kCurrentSceneChunk);
    return QByteArray(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
}

// 01..08 as Base64 is "AQIDBAUGBwg="; 09 09 09 09 is "CQkJCQ=="; 01 00 is "AQA="; 01 02 03 04 is
// "AQIDBA==". VERSE is the chunk without its last six bytes, CHORUS the chunk and 01 02 03
// behind it, both with the chunk's size as "sz" (SIZE).
constexpr char kSceneTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE XH-LN4>
<XH-LN4File>
    <Header>XH-LN4 File</Header>
    <Version>1.0.0</Version>
    <SceneData>
        <Scene No="3" name="Verse" sz="SIZE" cvtSz="4">VERSE<MuteStatus ChSz="8" OutChSz="1">AQIDBAUGBwg=</MuteStatus>
            <FxInsPosStatus ChSz="2">AQA=</FxInsPosStatus>
            <ChFxTypeStatus ChSz="4">AQIDBA==</ChFxTypeStatus>
        </Scene>
        <Scene No="17" name="Chorus &amp; out" sz="SIZE" IO="2">CHORUS<MuteStatus ChSz="4" OutChSz="1">CQkJCQ==</MuteStatus>
            <FxInsPosStatus ChSz="4"></FxInsPosStatus>
            <ChFxTypeStatus ChSz="0">AQIDBA==</ChFxTypeStatus>
        </Scene>
        <Scene No="40" name="Nowhere" sz="3">AQID</Scene>
    </SceneData>
    <CurrentScene>17</CurrentScene>
</XH-LN4File>
)";

QByteArray sceneFile() {
    const QByteArray chunk = startChunk();
    // The replacements are case-sensitive, so the names "Verse" and "Chorus" stay as they are.
    // SIZE goes first, while no Base64 text is in yet that could happen to contain it. With a
    // chunk of n bytes both scenes declare n, while VERSE decodes to n - 6 bytes and CHORUS to n +
    // 3.
    return QByteArray(kSceneTemplate)
        .replace("SIZE", QByteArray::number(chunk.size()))
        .replace("VERSE", chunk.chopped(6).toBase64())
        .replace("CHORUS", (chunk + QByteArray("\1\2\3", 3)).toBase64());
}

TEST_F(AreaTest, SceneFileFillsItsPositionsAndFitsShortOrLongArrays) {
    startAnswered();
    // A scene at a position the file does not name. Finding 5 empty after the read then shows that
    // the read cleared it, and not that it was empty all along.
    ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Old")));
    const QString path = file(QStringLiteral("set.XH-LN4"), sceneFile());
    BoxAnswerer boxes;
    ASSERT_TRUE(scenes()->readSceneFile(window.get(), path, false));
    EXPECT_TRUE(boxes.texts.isEmpty());

    const SceneRecord* verse = scenes()->record(3);
    ASSERT_NE(verse, nullptr);
    EXPECT_EQ(verse->name, QStringLiteral("Verse"));
    const QByteArray chunk = startChunk();
    EXPECT_EQ(verse->data, chunk.chopped(6) + QByteArray(6, '\0'));  // zero-filled to "sz"
    // Verse has no IO attribute, and a missing one reads as -1. Chorus carries IO="2" and keeps
    // it, but has no value for its chStripPatch, which is -1 in the same way.
    EXPECT_EQ(verse->io, -1);
    // The array holds six states whatever the file declares. Here 8 x 1 = 8 bytes are decoded and
    // 07 08 fall away. In Chorus 4 x 1 = 4 bytes of 09, which is '\t', are followed by two 1s.
    EXPECT_EQ(verse->muteStatus, QByteArray("\1\2\3\4\5\6", 6));  // ChSz 8: the first six
    EXPECT_EQ(verse->muteChannels * verse->muteOutputs, 6);
    EXPECT_EQ(verse->fxInsertPoints, QByteArray("\1\0\1\1", 4));  // ChSz 2: two, then 1s
    EXPECT_EQ(verse->fxTypes, QByteArray("\1\2\3\4", 4));

    const SceneRecord* chorus = scenes()->record(17);
    EXPECT_EQ(chorus->name, QStringLiteral("Chorus & out"));
    EXPECT_EQ(chorus->data, chunk);  // cut to "sz"
    EXPECT_EQ(chorus->io, 2);
    EXPECT_EQ(chorus->chStripPatch, -1);
    EXPECT_EQ(chorus->muteStatus, QByteArray("\t\t\t\t\1\1", 6));  // ChSz 4: four, then 1s
    EXPECT_TRUE(chorus->fxInsertPoints.isEmpty());  // no text
    // The text still decodes to four bytes, but the declared count decides. With ChSz 0 the array
    // stays empty and is not filled up, unlike one that is merely too short.
    EXPECT_TRUE(chorus->fxTypes.isEmpty());         // count 0

    // The file's scenes replace all twenty; a number without a position is dropped.
    for (int position = 1; position <= 21; ++position)
        if (position != 3 && position != 17) {
            // The loop runs to 21, one past the twenty scenes, because position 21 holds the
            // current data. This file brings none, so it has to be empty as well. The scene
            // numbered 40 must not turn up in any of these positions.
            EXPECT_TRUE(scenes()->isSceneEmpty(position)) << position;
        }
    EXPECT_EQ(scenes()->sceneName(5), QStringLiteral("---"));
    EXPECT_EQ(scenes()->currentScene(), 17);
    EXPECT_EQ(scenes()->fileName(), QStringLiteral("set.XH-LN4"));
    EXPECT_FALSE(scenes()->recallScene(5));
}

// Each kind of broken file must give exactly one "Invalid file." box and change nothing. Scene 5
// shows that the old scenes survive, position 3 that nothing of the file got in, and the empty
// file name that the failed file was not taken as the open one.
TEST_F(AreaTest, BrokenSceneFilesSayInvalidAndLeaveTheScenes) {
    startAnswered();
    ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Old")));
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"text.XH-LN4", "not xml at all"},
        {"other.XH-LN4", "<XH-LN4SettingFile><SceneData/></XH-LN4SettingFile>"},
        // Breaks off inside a scene: nothing of it is taken.
        {"cut.XH-LN4", "<XH-LN4File><SceneData><Scene No=\"3\" name=\"X\" sz=\"3\">AQID"},
        {"two.XH-LN4", "<XH-LN4File/><XH-LN4File/>"},
    };
    for (const auto& c : cases) {
        BoxAnswerer boxes;
        EXPECT_FALSE(scenes()->readSceneFile(window.get(), file(QString::fromLatin1(c.name), c.content),
                                             false))
            << c.name;
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Invalid file.")}) << c.name;
        EXPECT_EQ(scenes()->sceneName(5), QStringLiteral("Old")) << c.name;
        EXPECT_TRUE(scenes()->isSceneEmpty(3)) << c.name;
        EXPECT_EQ(scenes()->fileName(), QString()) << c.name;
    }
}

// Cuts the file at every 23rd byte and once at its full length. A cut either reads with both
// scenes in place or is refused with the box and the old scenes untouched, and nothing in between
// is allowed.
TEST_F(AreaTest, EveryCutOfASceneFileIsReadWholeOrRefusedWhole) {
    startAnswered();
    ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Old")));
    const QByteArray whole = sceneFile();
    int wholeReads = 0;
    QList<qsizetype> cuts;
    for (qsizetype cut = 0; cut < whole.size(); cut += 23) cuts << cut;
    // The loop stops short of the full size, so the uncut file is added exactly once. The cuts
    // must stay in rising order: a whole read fills position 3, and a refused cut after it would
    // then fail the check that 3 is empty.
    cuts << whole.size();
    for (qsizetype cut : cuts) {
        BoxAnswerer boxes;
        const QString path = file(QStringLiteral("cut.XH-LN4"), whole.left(cut));
        const bool read = scenes()->readSceneFile(window.get(), path, false);
        if (read) {
            // Only a cut past the root's end reads, and then it holds both scenes.
            EXPECT_EQ(scenes()->sceneName(17), QStringLiteral("Chorus & out")) << cut;
            ++wholeReads;
            // The whole read has replaced scene 5 along with the others, so it is stored again for
            // the next cut to be measured against.
            ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Old")));
            continue;
        }
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Invalid file.")}) << cut;
        EXPECT_EQ(scenes()->sceneName(5), QStringLiteral("Old")) << cut;
        EXPECT_TRUE(scenes()->isSceneEmpty(3)) << cut;
    }
    // Not exactly one: the template ends with a line feed behind the root's end tag, so a cut one
    // byte short of the end is still a complete document, and whether the steps of 23 hit it
    // depends on the chunk's size.
    EXPECT_GE(wholeReads, 1);
}

TEST_F(AreaTest, WrittenSceneFileReadsBackAndRecallsItsCurrentData) {
    startAnswered();
    SetupData* data = area()->setupData();
    // Gives the second input an effect code other than 0, so that the stored fxTypes are 0 2 0 0.
    // The scene's name holds angle brackets, which come back only if the writer escapes them.
    data->setChannelFxType(1, 2);
    ASSERT_TRUE(scenes()->storeScene(2, QStringLiteral("A <b>")));
    const QByteArray chunk = scenes()->record(2)->data;
    ASSERT_FALSE(chunk.isEmpty());
    const QString path = folder.path() + QStringLiteral("/round.XH-LN4");
    {
        // The inner block closes the file, which flushes it, before it is read back below.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        scenes()->writeSceneDocument(&out);
    }
    // Undo the effect and clear the scenes, so that whatever is found after the read must have
    // come from the file. The chunk was copied out beforehand, and the spy is set up afterwards,
    // so it counts just the recall made by the read.
    data->setChannelFxType(1, 0);
    scenes()->initializeScenes();
    EXPECT_TRUE(scenes()->isModified());
    QSignalSpy recalls(scenes(), &SceneMemory::sceneRecall);
    ASSERT_TRUE(scenes()->readSceneFile(window.get(), path, false));
    EXPECT_EQ(scenes()->sceneName(2), QStringLiteral("A <b>"));
    EXPECT_EQ(scenes()->record(2)->data, chunk);
    EXPECT_EQ(scenes()->record(2)->fxTypes, QByteArray("\0\2\0\0", 4));
    EXPECT_EQ(scenes()->currentScene(), 2);
    // The current data came back into the device, effect codes and all.
    EXPECT_EQ(recalls.count(), 1);
    EXPECT_EQ(scenes()->sceneName(21), QStringLiteral("Current Scene"));
    EXPECT_EQ(data->channelFxTypeBytes(), QByteArray("\0\2\0\0", 4));
    EXPECT_FALSE(scenes()->isModified());

    // The initial data resets every input's effect.
    ASSERT_TRUE(scenes()->recallScene(0));
    EXPECT_EQ(data->channelFxTypeBytes(), QByteArray(4, '\0'));
    EXPECT_EQ(scenes()->sceneName(0), QStringLiteral("Initial Data"));
}

// Mute and solo is the setup data's: a scene stores its remembered states, and its recall
// brings them back into the device.
TEST_F(AreaTest, ScenesCarryTheRememberedMuteStatesAndTheirRecallAppliesThem) {
    startAnswered();
    auto* memory = area()->setupData()->memoryApi();
    MuteSolo* muteSolo = area()->setupData()->muteSolo();
    ASSERT_NE(muteSolo, nullptr);
    // Reads one value from the device memory. It starts at -1, so a read that delivers nothing is
    // not mistaken for off (0) or on (1).
    auto on = [&](uint16_t element, uint16_t channel) {
        int32_t v = -1;
        memory->GetValue(element, channel, &v, 0);
        return v;
    };
    for (uint16_t ch = 0; ch < 4; ++ch) memory->SetValue(xh::client::ChSendMixBus1Onf, ch, 1, 0, 0, true);
    memory->SetValue(xh::client::DawSendMixBus1Onf, 0, 1, 0, 0, true);
    // Remembered: input 2 off, the rest on; stored as six bytes.
    ASSERT_TRUE(muteSolo->loadMemory("\x01\x00\x01\x01\x01\x01", 6));
    ASSERT_TRUE(scenes()->storeScene(4, QStringLiteral("Quiet 2")));
    EXPECT_EQ(scenes()->record(4)->muteStatus, QByteArray("\1\0\1\1\1\1", 6));

    // Overwrites the remembered states, so that input 2 being off after the recall can only come
    // from scene 4.
    muteSolo->loadMemory("\xff\xff\xff\xff\xff\xff", 6);
    ASSERT_TRUE(scenes()->recallScene(4));
    // No solo in the scene: the remembered states are applied, then forgotten.
    EXPECT_EQ(on(xh::client::ChSendMixBus1Onf, 1), 0);
    EXPECT_EQ(on(xh::client::ChSendMixBus1Onf, 0), 1);
    EXPECT_EQ(on(xh::client::DawSendMixBus1Onf, 0), 1);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(muteSolo->remembered(c), -1) << c;
    EXPECT_FALSE(muteSolo->memoryLoaded());

    // A recalled scene with input 3 soloed: only input 3 stays on.
    memory->SetValue(xh::client::ChSendMixBus1SoloOnf, 2, 1, 0, 0, true);
    ASSERT_TRUE(scenes()->storeScene(6, QStringLiteral("Solo 3")));
    // Solo is switched off again after the store, so the recall has to bring it back from the
    // scene. Input 1 was on until then and goes off because input 3 is soloed, and so does the DAW
    // send.
    memory->SetValue(xh::client::ChSendMixBus1SoloOnf, 2, 0, 0, 0, true);
    ASSERT_TRUE(scenes()->recallScene(6));
    EXPECT_EQ(on(xh::client::ChSendMixBus1SoloOnf, 2), 1);
    EXPECT_EQ(on(xh::client::ChSendMixBus1Onf, 0), 0);
    EXPECT_EQ(on(xh::client::ChSendMixBus1Onf, 2), 1);
    EXPECT_EQ(on(xh::client::DawSendMixBus1Onf, 0), 0);
}

TEST_F(AreaTest, StartupSceneLoadsOnTheFirstFirmwareAnswerOnly) {
    const QByteArray chunk = startChunk();
    const QString path = file(QStringLiteral("start.xh-ln4"),
                              "<XH-LN4File><SceneData><Scene No=\"4\" name=\"Start\" sz=\"" +
                                  QByteArray::number(chunk.size()) + "\">" + chunk.toBase64() +
                                  "</Scene></SceneData></XH-LN4File>");
    // Without a settings file the start has no other source of scenes than the path given to
    // init(). The start is done by hand here, because the path has to be passed in and the spy has
    // to be connected before init() can cause a change of the list.
    QFile::remove(MainWindow::settingsFilePath());
    device = std::make_unique<EmbeddedDevice>();
    ASSERT_EQ(device->start(true), S_OK);
    window = std::make_unique<MainWindow>(handOver());
    QSignalSpy lists(window->areaManager(), &AreaManager::sceneListChanged);
    window->init(path);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return scenes()->sceneName(4) == QStringLiteral("Start"); }));
    EXPECT_TRUE(area()->startupSceneHandled());
    EXPECT_EQ(lists.count(), 1);
    // The new name reveals a second load, which would put "Start" back. The version answer is then
    // sent once more by hand, with a short wait so that anything it sets off can happen before the
    // checks. The list count staying at 1 also means that renaming does not emit sceneListChanged.
    scenes()->setSceneName(4, QStringLiteral("Renamed"));
    ASSERT_EQ(area()->statusSink()->Notify(client::kStatusVersions, nullptr, 0), S_OK);
    settle(50);
    EXPECT_EQ(scenes()->sceneName(4), QStringLiteral("Renamed"));
    EXPECT_EQ(lists.count(), 1);
}

TEST_F(AreaTest, OnlyExistingSceneFilesLoadAndDropsOfOthersAreRefused) {
    startAnswered();
    const QString good = file(QStringLiteral("Good.Xh-Ln4"), sceneFile());
    const QString xml = file(QStringLiteral("good.xml"), sceneFile());
    const QString missing = folder.path() + QStringLiteral("/missing.XH-LN4");
    const QString dir = folder.path() + QStringLiteral("/dir.XH-LN4");
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        QString path;
        bool loads;
    } cases[] = {{good, true}, {xml, false}, {missing, false}, {dir, false}};
    for (const auto& c : cases) {
        QMimeData drag;
        drag.setUrls({QUrl::fromLocalFile(c.path)});
        EXPECT_EQ(AreaManager::sceneFileFromDrop(&drag), c.loads ? c.path : QString()) << c.path.toStdString();
        BoxAnswerer boxes;
        area()->loadSceneFile(c.path);
        EXPECT_EQ(boxes.texts, c.loads ? QStringList() : QStringList{QStringLiteral("Invalid file.")})
            << c.path.toStdString();
    }
    QMimeData text;
    // A path dragged as plain text is not a file drop, even when it names a loadable file. An
    // empty path given to loadSceneFile() below is ignored without a box, unlike a path that is
    // wrong.
    text.setText(good);
    EXPECT_EQ(AreaManager::sceneFileFromDrop(&text), QString());
    {
        BoxAnswerer boxes;
        area()->loadSceneFile(QString());
        EXPECT_TRUE(boxes.texts.isEmpty());
    }

    // A drop loads the file; the scenes changed since they were read, so the tool bar asks
    // about saving them first, and No goes on without saving.
    scenes()->initializeScenes();
    QStringList asked;
    // The question is a modal box that runs its own event loop inside the call to event() below,
    // so the answer has to come from a timer started before that call. Every 5 ms it looks for a
    // visible message box with a No button, and until there is one it does nothing.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->button(QMessageBox::No)) return;
        asked << box->text();
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    QMimeData drag;
    drag.setUrls({QUrl::fromLocalFile(good)});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    // event() is public in QObject, and being virtual it still ends in the area manager's own
    // handling. The call returns after the question is answered and the file loaded, so the
    // results can be checked straight away.
    static_cast<QObject*>(area())->event(&drop);
    answer.stop();
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Save changes to "))) << asked[0].toStdString();
    EXPECT_EQ(scenes()->sceneName(3), QStringLiteral("Verse"));

    // While the device is in use a handed-over path is ignored, box and all.
    scenes()->initializeScenes();
    // The event must come from the heap, as the queue takes ownership of it and deletes it after
    // delivery. The scenes were cleared just before, so a load that got through would show at
    // position 3, and the xml path would bring up a box.
    QCoreApplication::postEvent(window.get(), new QEvent(QEvent::Type(EventDeviceNotOwned)));
    ASSERT_TRUE(waitUntil([&] { return window->deviceInUse(); }));
    BoxAnswerer boxes;
    window->slotLoadScene(good);
    window->slotLoadScene(xml);
    EXPECT_TRUE(scenes()->isSceneEmpty(3));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(AreaTest, ViewsOpenBelowTheToolBarOneAtATime) {
    start(true);
    SetupData* data = area()->setupData();
    data->setViewType(ViewSetup);
    // A QPointer turns null when its widget is deleted, so the isNull() checks demand that
    // changing the view destroys the old page and does not just hide it. Equal minimum and maximum
    // sizes mean that the user cannot resize the window.
    QPointer<QWidget> setup = area()->setupView();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->parentWidget(), window->page());
    EXPECT_EQ(setup->pos(), QPoint(2, 29));
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(window->minimumSize(), QSize(485, 504));
    EXPECT_EQ(window->maximumSize(), QSize(485, 504));
    data->setViewType(ViewAbout);
    EXPECT_TRUE(setup.isNull());
    ASSERT_NE(area()->aboutView(), nullptr);
    area()->showArea(ViewAbout);  // already there: the same page
    QPointer<QWidget> about = area()->aboutView();
    window->growBy(QSize(10, 20));  // a grown window takes the page's size again
    data->setViewType(ViewMixer);
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(area()->setupView(), nullptr);
    EXPECT_EQ(window->size(), QSize(485, 504));
    EXPECT_EQ(window->minimumSize(), QSize(485, 504));
    EXPECT_EQ(window->maximumSize(), QSize(485, 504));
}

TEST_F(AreaTest, MasksCoverBelowTheToolBarAndOnlyTheVeilWarnsOfAFailedConnection) {
    start(false);
    ASSERT_TRUE(waitUntil([&] { return !window->deviceInUse(); }));
    settle(scaled(kConnectFailDelayMs) + 50);  // the failed connect's own call has passed
    DeviceMask* mask = area()->mask();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->noDevice());
    EXPECT_EQ(mask->parentWidget(), window->page());
    EXPECT_EQ(mask->geometry(), QRect(0, 29, 485, 504 - 29));
    EXPECT_EQ(mask->palette().color(mask->backgroundRole()), QColor(17, 17, 17, 255));
    EXPECT_EQ(mask->text(), QStringLiteral("No device found."));
    {
        BoxAnswerer boxes;
        // With the no-device mask already up, a failed connection adds neither a box nor a new
        // mask: the pointer stays the same. That is why the mask has to be taken away below before
        // showDisable() can be seen to warn.
        area()->showDisable(true);
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_EQ(area()->mask(), mask);
    }
    area()->showMask(false, true);
    EXPECT_FALSE(area()->setupData()->blind());
    BoxAnswerer boxes;
    area()->showDisable(true);
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("Failed to communicate to XH-LN4.\nPlease restart XH-LN4 and Tarnmix.")});
    ASSERT_NE(area()->mask(), nullptr);
    EXPECT_FALSE(area()->mask()->noDevice());
    // Alpha 128 lets the page show through, where the no-device mask with 255 hides it completely.
    // The veil has no text of its own, as the message is in the box.
    EXPECT_EQ(area()->mask()->palette().color(area()->mask()->backgroundRole()), QColor(64, 64, 64, 128));
    EXPECT_TRUE(area()->mask()->text().isNull());
    EXPECT_TRUE(area()->setupData()->blind());
}

TEST_F(AreaTest, ClosingTheAreaClosesTheWindowWithoutSettingsAndClearsModified) {
    QFile::remove(MainWindow::settingsFilePath());
    startAnswered();
    client::IXHQuorvel* memory = area()->memory();
    // The amp model: an element with an observer, so the write marks the memory modified.
    int32_t model = 0;
    // The value is read first and then flipped between 0 and 1, so the write is a real change
    // whatever model the device started with.
    ASSERT_EQ(memory->GetValue(GtrFxType, 0, &model, 0), S_OK);
    ASSERT_EQ(memory->SetValue(GtrFxType, 0, model == 0 ? 1 : 0, 0, 0, true), S_OK);
    ASSERT_EQ(memory->IsModified(), S_OK);
    // Closing the area takes the window with it but writes no settings file. Closing the window
    // itself does write one, as the settings test below relies on. The file was removed at the
    // start, so one found here could only be new.
    area()->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(memory->IsModified(), S_OK);
    EXPECT_FALSE(QFile::exists(MainWindow::settingsFilePath()));
}

TEST_F(AreaTest, AmpModelChangeReachesTheFirstChannelWithTheAmpInserted) {
    startAnswered();
    SetupData* data = area()->setupData();
    QSignalSpy types(data, &SetupData::chFxTypeChanged);
    client::IXHQuorvel* memory = area()->memory();
    ASSERT_EQ(memory->SetValue(GtrFxType, 0, 1, 0, 0, true), S_OK);  // no amp inserted: nothing
    // No signal can be waited for here, so the test gives a wrong one some time to arrive before
    // it counts zero.
    settle(30);
    EXPECT_EQ(types.count(), 0);
    // The input strip takes the inserted amp with the model then set (1 + 1), the area
    // manager the model change after it (2 + 1).
    ASSERT_EQ(memory->SetValue(ChGtrFxInsPostPatch, 0, 1, 0, 0, true), S_OK);
    ASSERT_TRUE(waitUntil([&] { return types.count() == 1; }));
    ASSERT_EQ(memory->SetValue(GtrFxType, 0, 2, 0, 0, true), S_OK);
    ASSERT_TRUE(waitUntil([&] { return types.count() == 2; }));
    EXPECT_EQ(types.at(0).at(0).toInt(), 0);
    EXPECT_EQ(types.at(0).at(1).toInt(), 2);
    EXPECT_EQ(types.at(1).at(0).toInt(), 0);
    EXPECT_EQ(types.at(1).at(1).toInt(), 3);
    // The signal carries the model plus one, 3 for model 2, while guitarFxType() returns the model
    // itself.
    EXPECT_EQ(data->guitarFxType(0), 2);
}

TEST_F(AreaTest, SettingsFileCarriesScenesAndViewValuesToTheNextStart) {
    QFile::remove(MainWindow::settingsFilePath());
    startAnswered();
    SetupData* data = area()->setupData();
    data->setKnobMouseControl(1);
    data->setSliderMouseControl(1);
    data->setSamplingFrequency(4);
    ASSERT_TRUE(scenes()->storeScene(3, QStringLiteral("Live")));
    const QByteArray chunk = scenes()->record(3)->data;
    window->close();
    ASSERT_TRUE(QFile::exists(MainWindow::settingsFilePath()));
    // Destroys the first window before the next is built. Assigning directly would construct the
    // new one while the old still existed. The old setup data goes with it, so data must be
    // fetched again before it is used.
    window.reset();

    window = std::make_unique<MainWindow>(handOver());
    data = area()->setupData();
    QSignalSpy knobs(data, &SetupData::knobMouseControlChanged);
    ASSERT_TRUE(window->readSettingsFile());
    EXPECT_EQ(knobs.count(), 1);
    EXPECT_EQ(data->knobMouseControl(), 1);
    EXPECT_EQ(data->sliderMouseControl(), 1);
    EXPECT_EQ(data->samplingFrequency(), 4);
    EXPECT_EQ(scenes()->sceneName(3), QStringLiteral("Live"));
    EXPECT_EQ(scenes()->record(3)->data, chunk);
    EXPECT_EQ(scenes()->currentScene(), 3);
    EXPECT_EQ(scenes()->sceneName(21), QStringLiteral("Current Scene"));
    EXPECT_EQ(scenes()->viewSettings().fxWindowPos[4], QPoint(-1, -1));
}

// A name pasted with characters XML cannot hold (a vertical tab or form feed passes the line
// editor's filter as white space) takes spaces in their place, so the saves still work.
TEST_F(AreaTest, SceneNamesWithCharactersXmlCannotHoldStillSave) {
    QFile::remove(MainWindow::settingsFilePath());
    startAnswered();
    ASSERT_TRUE(scenes()->storeScene(3, QStringLiteral("Live\vSet\f")));
    ASSERT_TRUE(scenes()->storeScene(4, QStringLiteral("Four")));
    scenes()->setSceneName(4, QStringLiteral("A\fB\tC\nD"));
    // The replacement happens when the name is set, not when it is saved, and both ways of setting
    // one do it. The trailing form feed becomes a trailing space that is kept, not trimmed.
    EXPECT_EQ(scenes()->sceneName(3), QStringLiteral("Live Set "));
    EXPECT_EQ(scenes()->sceneName(4), QStringLiteral("A B\tC\nD"));  // tab and line feed XML holds
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(scenes()->writeSceneDocument(&out));
    ASSERT_TRUE(window->writeSettingsFile());
    // Blanks both names in memory, so the ones checked at the end come from the settings file.
    scenes()->setSceneName(3, QString());
    scenes()->setSceneName(4, QString());
    ASSERT_TRUE(window->readSettingsFile());
    EXPECT_EQ(scenes()->sceneName(3), QStringLiteral("Live Set "));
    EXPECT_EQ(scenes()->sceneName(4), QStringLiteral("A B\tC\nD"));
}

// A settings file that was not read whole (not one, cut short, a scene with damaged text) is
// copied aside before the close replaces it, once; a whole one is simply replaced.
TEST_F(AreaTest, ASettingsFileNotReadWholeIsKeptBeforeItIsReplaced) {
    QFile::remove(MainWindow::settingsFilePath());
    startAnswered();
    ASSERT_TRUE(scenes()->storeScene(3, QStringLiteral("Live")));
    ASSERT_TRUE(window->writeSettingsFile());
    const QString path = MainWindow::settingsFilePath();
    const auto read = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray whole = read(path);
    const qsizetype sceneText = whole.indexOf('>', whole.indexOf("<Scene No=\"3\"")) + 1;
    ASSERT_GT(sceneText, 0);
    QByteArray badScene = whole;
    // '@' is not a Base64 character, so the XML stays well formed and just the data of this one
    // element is damaged. The position is right behind the '>' of the scene's start tag, where its
    // text begins.
    badScene.insert(sceneText, "@@@@");
    const qsizetype currentText = whole.indexOf('>', whole.indexOf("<CurrentData")) + 1;
    ASSERT_GT(currentText, 0);
    QByteArray badCurrent = whole;
    badCurrent.insert(currentText, "@@@@");
    struct Case {
        const char* what;
        QByteArray content;
        bool kept;
    } cases[] = {
        {"whole", whole, false},
        {"no settings file", QByteArray("<html>\0\xff</html>", 15), true},
        {"cut short", whole.left(whole.size() / 2), true},
        {"damaged scene", badScene, true},
        {"damaged current state", badCurrent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {".damaged", ".damaged-2"}) QFile::remove(path + QLatin1String(suffix));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        // The result is not checked, as it differs between the cases. What matters is the order:
        // the read finds out whether the file is whole, and the write that follows makes the copy
        // before replacing it.
        window->readSettingsFile();
        ASSERT_TRUE(window->writeSettingsFile());
        EXPECT_EQ(QFile::exists(path + QStringLiteral(".damaged")), c.kept);
        if (c.kept) {
            EXPECT_TRUE(read(path + QStringLiteral(".damaged")) == c.content);
        }
        EXPECT_EQ(scenes()->sceneName(3), QStringLiteral("Live"));
        // The file written now is whole: a second close keeps nothing more.
        ASSERT_TRUE(window->writeSettingsFile());
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged-2")));
    }
    // An earlier copy is never written over: the next free name takes the new one.
    const auto put = [](const QString& name, const QByteArray& content) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    };
    ASSERT_TRUE(put(path + QStringLiteral(".damaged"), "earlier"));
    ASSERT_TRUE(put(path, whole.left(whole.size() / 2)));
    window->readSettingsFile();
    ASSERT_TRUE(window->writeSettingsFile());
    EXPECT_TRUE(read(path + QStringLiteral(".damaged")) == "earlier");
    EXPECT_TRUE(read(path + QStringLiteral(".damaged-2")) == whole.left(whole.size() / 2));
    // Frees the first name again, since the directory below is expected to be moved to ".damaged".
    for (const char* suffix : {".damaged", ".damaged-2"}) QFile::remove(path + QLatin1String(suffix));

    // What cannot be copied (not a file, a file this user may not read) is moved aside whole,
    // so the settings are still saved.
    QFile::remove(path);
    // Makes the settings path itself a directory, with a folder in it to show that the content
    // moves along. The file had to be removed first, because no directory can be made where a file
    // stands. QFile::remove does not delete directories, hence removeRecursively() at the end.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    EXPECT_FALSE(window->readSettingsFile());
    EXPECT_TRUE(window->writeSettingsFile());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".damaged/inside")).isDir());
    QDir(path + QStringLiteral(".damaged")).removeRecursively();
}

// View values of a setting file that name no setting keep the mixer's own; valid ones apply.
TEST_F(AreaTest, SettingsFileViewValuesOutsideTheirRangesAreNotApplied) {
    startAnswered();
    SetupData* data = area()->setupData();
    data->setKnobMouseControl(1);
    data->setSliderMouseControl(0);
    data->setSamplingFrequency(2);
    // Wraps one device element in a settings document and puts the reader on it before the view
    // values are read. The values set above, 1, 0 and 2, are what a refused value must leave in
    // place.
    const auto read = [&](const char* dev) {
        QXmlStreamReader reader(QByteArray("<XH-LN4SettingFile>") + dev + "</XH-LN4SettingFile>");
        ASSERT_TRUE(findSettingsDevice(reader));
        area()->readViewSettings(reader);
    };
    // Every value is just outside its range: the mouse controls take 0 and 1, the frequency 0 to
    // 5. The later reads check the accepted ends, and that one bad value does not stop the others:
    // fs="-1" is dropped while Knob and Slider beside it apply.
    read(R"(<Dev><MouseControl Knob="2" Slider="-1"/><Layout DigitalMode="0" fs="6"/></Dev>)");
    EXPECT_EQ(data->knobMouseControl(), 1);
    EXPECT_EQ(data->sliderMouseControl(), 0);
    EXPECT_EQ(data->samplingFrequency(), 2);
    read(R"(<Dev><MouseControl Knob="0" Slider="1"/><Layout DigitalMode="0" fs="-1"/></Dev>)");
    EXPECT_EQ(data->knobMouseControl(), 0);
    EXPECT_EQ(data->sliderMouseControl(), 1);
    EXPECT_EQ(data->samplingFrequency(), 2);
    read(R"(<Dev><Layout DigitalMode="0" fs="5"/></Dev>)");
    EXPECT_EQ(data->samplingFrequency(), 5);
}

TEST_F(AreaTest, SceneDialogsCloseUnlessADialogOfTheirsIsOpen) {
    start(true);
    // Overrides the list of open scene dialogs, so closeEffectDialogs() works on plain dialogs of
    // the test's choosing.
    struct DialogArea : AreaManager {
        using AreaManager::AreaManager;
        QList<QWidget*> openSceneDialogs() const override { return dialogs; }
        QList<QWidget*> dialogs;
    };
    QWidget parent;
    DialogArea other(&parent);
    QDialog plain, busy;
    // Never shown: having a dialog as its child is already enough to keep busy open. It is
    // declared after its parent, so it is destroyed first and leaves the parent's child list. The
    // other way round, busy would delete an object that lives on the stack.
    QDialog inner(&busy);
    plain.show();
    busy.show();
    other.dialogs = {&plain, &busy};
    other.closeEffectDialogs();
    settle(20);
    EXPECT_FALSE(plain.isVisible());
    EXPECT_TRUE(busy.isVisible());
}

}  // namespace
