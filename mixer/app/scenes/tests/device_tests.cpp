// Scenes on the mixer's own window and the simulated device: a recall gives the device the
// stored state again, a damaged file (handed over by a second start, or with a scene chunk the
// device memory refuses) changes nothing and sends nothing, and a device taken away closes the
// dialogs.
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>

#include "scene_dialogs.h"
#include "scene_name.h"
#include "support.h"
#include "tool_area.h"
#include "xhclient/elements.h"
#include "xhplat/sync.h"

namespace xh::mixer::test {
namespace {


int32_t deviceValue(fakes::IFakeUsbBulkHub* hub, uint16_t element, uint16_t channel) {
    int32_t v = -9999;
    hub->SimulatedValue(element, channel, &v);
    return v;
}

TEST_F(DeviceSceneTest, RecallGivesTheDeviceTheStoredValueAgain) {
    startConnected();
    auto* hub = device->hub();
    ASSERT_EQ(memory()->SetValue(client::MasterMixBus1Level, 0, 60, 0, 0, true), S_OK);
    ASSERT_TRUE(waitUntil([&] { return deviceValue(hub, client::MasterMixBus1Level, 0) == 60; }));
    ASSERT_TRUE(scenes()->storeScene(3, QStringLiteral("Three")));

    // Moved on the device itself, and seen by the mixer.
    ASSERT_EQ(hub->SimulateChange(client::MasterMixBus1Level, 0, 20), S_OK);
    ASSERT_TRUE(waitUntil([&] {
        int32_t v = 0;
        memory()->GetValue(client::MasterMixBus1Level, 0, &v, 0);
        return v == 20;
    }));
    ASSERT_TRUE(scenes()->recallScene(3));
    EXPECT_TRUE(waitUntil([&] { return deviceValue(hub, client::MasterMixBus1Level, 0) == 60; }));
    int32_t mine = 0;
    memory()->GetValue(client::MasterMixBus1Level, 0, &mine, 0);
    EXPECT_EQ(mine, 60);
}

// A second start of the program hands a scene file to this window, which holds the instance.
TEST_F(DeviceSceneTest, ADamagedFileFromASecondStartSaysInvalidAndChangesNothing) {
    const QString program = QFileInfo(QStringLiteral(XH_MIXER_PROGRAM)).canonicalFilePath();
    xhplat::Handle instance = xhplat::MutexCreate(true, instanceName(program).toStdU16String());
    ASSERT_NE(instance, nullptr);
    startConnected();
    ASSERT_TRUE(window->sceneNameReceiver()->listening());
    auto* hub = device->hub();
    ASSERT_EQ(memory()->InsertEffect(0, 1, 0), S_OK);
    ASSERT_EQ(memory()->InsertEffect(1, 3, 1), S_OK);
    auto inserts = [&](auto read) {
        QList<int32_t> out;
        for (uint16_t channel = 0; channel < 4; ++channel)
            for (uint16_t element : {client::ChFxInsPrePatch, client::ChFxInsPostPatch}) out << read(element, channel);
        return out;
    };
    auto mine = [&](uint16_t e, uint16_t c) {
        int32_t v = -9999;
        memory()->GetValue(e, c, &v, 0);
        return v;
    };
    auto theirs = [&](uint16_t e, uint16_t c) { return deviceValue(hub, e, c); };
    ASSERT_TRUE(waitUntil([&] { return inserts(theirs) == inserts(mine); }));
    const QList<int32_t> before = inserts(mine);
    ASSERT_NE(before, QList<int32_t>(8, 0));
    ASSERT_TRUE(scenes()->storeScene(2, QStringLiteral("Kept")));
    const int current = scenes()->currentScene();
    const bool modified = scenes()->isModified();
    const size_t logged = log().size();

    const QString path = file(QStringLiteral("damaged.XH-LN4"), currentDataFile(QByteArray("\1\2\3", 3)));
    Answerer answers;
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(XH_MIXER_PROGRAM), {path});
    ASSERT_TRUE(second.waitForStarted(60000));
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_TRUE(waitUntil([&] { return !answers.boxes.isEmpty(); }));
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")});
    settle(50);
    EXPECT_EQ(inserts(mine), before);
    EXPECT_EQ(inserts(theirs), before);
    EXPECT_EQ(scenes()->sceneName(2), QStringLiteral("Kept"));
    EXPECT_TRUE(scenes()->isSceneEmpty(kCurrentScenePosition));
    EXPECT_EQ(scenes()->currentScene(), current);
    EXPECT_EQ(scenes()->isModified(), modified);
    // Nothing of it went to the device.
    const auto after = log();
    for (size_t i = logged; i < after.size(); ++i)
        EXPECT_EQ(after[i].find("effect"), std::string::npos) << after[i];
    window.reset();
    xhplat::MutexRelease(instance);
    xhplat::HandleClose(instance);
}

// Where the Base64 text of `element` ("" for the chunk itself) starts and ends inside the
// element that starts at `scope` in a scene document.
std::pair<qsizetype, qsizetype> fieldText(const QByteArray& document, qsizetype scope, const char* element) {
    const qsizetype tag = *element ? document.indexOf("<" + QByteArray(element), scope) : scope;
    const qsizetype start = document.indexOf('>', tag) + 1;
    return {start, document.indexOf('<', start)};
}

// Where the chunk text of user scene `number` starts and ends in a scene document.
std::pair<qsizetype, qsizetype> chunkText(const QByteArray& document, int number) {
    return fieldText(document, document.indexOf("<Scene No=\"" + QByteArray::number(number) + "\""), "");
}

class DamagedSceneFileTest : public DeviceSceneTest {
protected:
    // The file as written loads, with scene 2 named "Two", and recalls its current state on the
    // device: a dump follows the log's first `logged` lines.
    void expectTheWrittenFileLoads(const QByteArray& written, size_t logged) {
        Answerer answers;
        ASSERT_TRUE(scenes()->readSceneFile(window.get(), file(QStringLiteral("whole.XH-LN4"), written), false));
        EXPECT_TRUE(answers.boxes.isEmpty());
        EXPECT_EQ(scenes()->sceneName(2), QStringLiteral("Two"));
        EXPECT_TRUE(waitUntil([&] {
            const auto lines = log();
            return std::find(lines.begin() + qsizetype(logged), lines.end(), "dump 1") != lines.end();
        }));
    }
};

TEST_F(DamagedSceneFileTest, ASceneChunkTheDeviceMemoryRefusesMakesTheFileInvalidAndSendsNothing) {
    startConnected();
    ASSERT_TRUE(scenes()->storeScene(2, QStringLiteral("Two")));
    const QByteArray written = sceneDocument(scenes());
    const QByteArray kept = scenes()->record(2)->data;
    ASSERT_TRUE(waitUntil([&] { return !log().empty() && log().back() == "store 1"; }));
    scenes()->setSceneName(2, QStringLiteral("Renamed"));

    // One Base64 character of the chunk's name changed: "F_" becomes "B_", no chunk is found.
    QByteArray damaged = written;
    const auto [start, end] = chunkText(damaged, 2);
    ASSERT_EQ(damaged[start], 'R');
    damaged[start] = 'Q';
    const QString path = file(QStringLiteral("damaged.XH-LN4"), damaged);
    const size_t logged = log().size();
    for (bool import : {false, true}) {
        Answerer answers;
        EXPECT_FALSE(scenes()->readSceneFile(window.get(), path, import)) << import;
        EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")}) << import;
    }
    settle(100);
    EXPECT_EQ(log().size(), logged);  // nothing went to the device
    EXPECT_EQ(scenes()->sceneName(2), QStringLiteral("Renamed"));
    EXPECT_EQ(scenes()->record(2)->data, kept);
    EXPECT_EQ(scenes()->importSceneName(2), QStringLiteral("---"));

    expectTheWrittenFileLoads(written, logged);

    // A scene whose text lost its last eight characters (six bytes) loads with zeros there.
    QByteArray shortened = written;
    const auto [from, to] = chunkText(shortened, 2);
    shortened.remove(to - 8, 8);
    Answerer answers;
    ASSERT_TRUE(scenes()->readSceneFile(window.get(), file(QStringLiteral("short.XH-LN4"), shortened), false));
    EXPECT_TRUE(answers.boxes.isEmpty());
    const QByteArray loaded = scenes()->record(2)->data;
    ASSERT_EQ(loaded.size(), kept.size());
    const qsizetype lost = kept.size() - QByteArray::fromBase64(shortened.mid(from, to - 8 - from)).size();
    EXPECT_GT(lost, 0);
    EXPECT_EQ(loaded.left(kept.size() - lost), kept.left(kept.size() - lost));
    EXPECT_EQ(loaded.right(lost), QByteArray(lost, '\0'));
    EXPECT_TRUE(scenes()->recallScene(2));
}

// One damaged character in any Base64 text of a mixer-written file, in a user scene or in the
// current state, in the chunk or in any of the three tables: "Invalid file.", nothing goes to the
// device, and the lists, the current scene, the modified state and the settings file stay as
// they were. The file as written loads.
TEST_F(DamagedSceneFileTest, DamagedBase64AnywhereMakesTheFileInvalidAndSendsNothing) {
    startConnected();
    ASSERT_TRUE(scenes()->storeScene(2, QStringLiteral("Two")));
    ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Five")));
    const QByteArray written = sceneDocument(scenes());
    ASSERT_TRUE(waitUntil([&] { return !log().empty() && log().back() == "store 1"; }));
    scenes()->setSceneName(2, QStringLiteral("Renamed"));
    scenes()->setCurrentScene(5);
    auto state = [&] { return sceneState(scenes()); };
    const QString settingsFile = MainWindow::settingsFilePath();
    auto settingsContent = [&] {
        QFile f(settingsFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    ASSERT_TRUE(window->writeSettingsFile());
    const QByteArray settingsBefore = settingsContent();
    ASSERT_TRUE(settingsBefore.contains("name=\"Renamed\""));
    const QStringList before = state();
    settle(100);
    const size_t logged = log().size();

    const struct {
        const char* scope;
        const char* element;
    } fields[] = {
        {"<CurrentData", ""}, {"<CurrentData", "MuteStatus"}, {"<CurrentData", "FxInsPosStatus"},
        {"<CurrentData", "ChFxTypeStatus"}, {"<Scene No=\"5\"", ""}, {"<Scene No=\"5\"", "MuteStatus"},
        {"<Scene No=\"5\"", "FxInsPosStatus"}, {"<Scene No=\"5\"", "ChFxTypeStatus"},
    };
    for (const auto& field : fields) {
        const qsizetype scope = written.indexOf(field.scope);
        ASSERT_GE(scope, 0) << field.scope;
        const auto [start, end] = fieldText(written, scope, field.element);
        ASSERT_GE(end - start, 8) << field.scope << field.element;
        const qsizetype middle = start + (end - start) / 2;
        for (char damage : {'!', '*', ' ', '='}) {
            SCOPED_TRACE(std::string(field.scope) + " " + field.element + " '" + damage + "'");
            QByteArray damaged = written;
            damaged[middle] = damage;
            const QString path = file(QStringLiteral("damaged.XH-LN4"), damaged);
            // The import list reads the scenes only, so a damaged current state does not stop it.
            const bool inScene = QByteArray(field.scope).startsWith("<Scene");
            for (bool import : {false, true}) {
                if (import && !inScene) continue;
                Answerer answers;
                EXPECT_FALSE(scenes()->readSceneFile(window.get(), path, import)) << import;
                EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")}) << import;
                EXPECT_EQ(state(), before) << import;
            }
        }
    }
    settle(100);
    EXPECT_EQ(log().size(), logged);  // nothing went to the device
    ASSERT_TRUE(window->writeSettingsFile());
    EXPECT_EQ(settingsContent(), settingsBefore);
    expectTheWrittenFileLoads(written, logged);
}

// The hand-over takes the device while a dialog runs: the dialog closes, and with it the run.
TEST_F(DeviceSceneTest, TakingTheDeviceAwayClosesTheOpenDialog) {
    startConnected();
    auto* tools = qobject_cast<ToolArea*>(window->areaManager()->toolArea());
    ASSERT_NE(tools, nullptr);
    SceneDialogs* dialogs = tools->sceneDialogs();
    ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Five")));
    const QString path = file(QStringLiteral("import.XH-LN4"), sceneDocument(scenes()));

    for (bool import : {true, false}) {
        std::unique_ptr<testing::Taker> taker;
        bool seen = false;
        Answerer answers;
        answers.files << path;
        answers.other = [&](QWidget* modal) {
            if (seen) return;
            seen = true;
            EXPECT_EQ(dialogs->openDialogs(), QList<QWidget*>{modal});
            taker = std::make_unique<testing::Taker>();
        };
        if (import) {
            EXPECT_TRUE(dialogs->runImportDialog(window.get()));
        } else {
            dialogs->runStoreDialog();
        }
        EXPECT_TRUE(seen) << import;
        EXPECT_TRUE(window->deviceInUse()) << import;
        EXPECT_TRUE(dialogs->openDialogs().isEmpty()) << import;
        // Nothing was stored or imported.
        EXPECT_EQ(scenes()->sceneName(5), QStringLiteral("Five"));
        EXPECT_TRUE(scenes()->isSceneEmpty(6));
        taker->release();
        ASSERT_TRUE(waitUntil([&] { return !window->deviceInUse() && connected(); })) << import;
    }
    // While the device is away, a chosen file fills the import list but opens no dialog.
    window->areaManager()->setupData()->setDeviceInUse(true);
    Answerer answers;
    answers.files << path;
    bool opened = false;
    answers.other = [&](QWidget*) { opened = true; };
    EXPECT_FALSE(dialogs->runImportDialog(window.get()));
    EXPECT_FALSE(opened);
    EXPECT_EQ(scenes()->importSceneName(5), QStringLiteral("Five"));
    window->areaManager()->setupData()->setDeviceInUse(false);
}

}  // namespace
}  // namespace xh::mixer::test
