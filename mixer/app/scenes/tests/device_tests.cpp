// Scenes on the mixer's own window and the simulated device: a recall gives the device the
// stored state again, a damaged file handed over by a second start changes nothing, and a
// device taken away closes the dialogs.
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>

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
