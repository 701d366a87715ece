// The setup page: its selectors' writes and signals, scene-file drops and the control panel
// start from the per-machine "Path" (a scratch registry of this test's own).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include "area_manager.h"
#include "buttons.h"
#include "combo_box.h"
#include "setup_view.h"
#include "support.h"
#include "xh/driver_registry.h"
#include "xhplat/registry.h"

namespace xh::mixer::test {
namespace {

// Each test gets a parentless SetupView on the base fixture's setup object, while XH_REGISTRY_ROOT
// points at a temporary directory. A "Path" written by setPath is therefore what
// controlPanelProgram and the button's slot read back, and the machine's own value plays no part.
// The variable is process-wide, so the old value is put back after each test.
class SetupViewTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(registry.isValid());
        oldRoot = qgetenv("XH_REGISTRY_ROOT");
        qputenv("XH_REGISTRY_ROOT", registry.path().toUtf8());
        view = std::make_unique<SetupView>(nullptr, setup.get(), nullptr);
    }
    void TearDown() override {
        // The view was built on the raw setup pointer, so it has to go before the base class tears
        // down.
        view.reset();
        qputenv("XH_REGISTRY_ROOT", oldRoot);
        SceneTest::TearDown();
    }
    // The ASSERTs leave only this helper: a failed write marks the test as failed, but the calling
    // test runs on.
    void setPath(const QString& folder) {
        xhplat::RegKey key;
        ASSERT_EQ(xhplat::RegKey::Create(xhplat::RegRoot::LocalMachine, driver_registry::kMachineKey,
                                         key, xhplat::RegView::Bits32),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.WriteString(driver_registry::kPathValue, folder.toStdU16String()), ERROR_SUCCESS);
    }
    // A stand-in control panel that leaves a mark when it runs.
    QString makeProgram() {
        // The file name has to be the one controlPanelProgram appends to the folder. The script
        // touches "started" in its own directory, so the mark is always looked for in cp, whatever
        // the working directory was.
        const QString program = folder.path() + QStringLiteral("/cp/zkusb_cp.exe");
        QDir().mkpath(folder.path() + QStringLiteral("/cp"));
        QFile f(program);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        f.close();
        // A newly created file has no execute permission, so without this the start would fail
        // even with a correct path.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return program;
    }

    QTemporaryDir registry;
    QByteArray oldRoot;
    std::unique_ptr<SetupView> view;
};

TEST_F(SetupViewTest, SelectorsFollowTheirTable) {
    const auto& s = view->selectors();
    ASSERT_EQ(s.size(), 4);
    // Rows follow the order of selectors(), not the order on the page: the last row, at y 112,
    // sits above the first, at y 163.
    const struct {
        QPoint at;
        QStringList texts;
    } table[] = {
        {{28, 163}, {"40Hz", "60Hz", "80Hz", "100Hz", "120Hz"}},
        {{28, 362}, {"Circular", "Linear"}},
        {{28, 413}, {"Touch", "Jump"}},
        {{28, 112}, {"+4dBu", "-10dBV"}},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i]->geometry(), QRect(table[i].at, QSize(142, 19))) << i;
        QStringList texts;
        for (int r = 0; r < s[i]->count(); ++r) texts << s[i]->itemText(r);
        EXPECT_EQ(texts, table[i].texts) << i;
        EXPECT_EQ(s[i]->alignment, 129) << i;
    }
    EXPECT_EQ(s[0]->element(), 4);
    EXPECT_EQ(s[0]->channel(), 0);
    EXPECT_EQ(s[3]->element(), 26);
    EXPECT_EQ(s[3]->channel(), 1);
    // The Circular/Linear selector is bound to no element; a pick in it ends up in the setup
    // object's knobMouseControl, as the next test checks.
    EXPECT_FALSE(s[1]->isBound());
    EXPECT_EQ(view->loopbackSwitch()->element(), 86);
    EXPECT_EQ(view->loopbackSwitch()->pos(), QPoint(152, 214));
    EXPECT_EQ(view->controlPanelButton()->pos(), QPoint(28, 52));
}

TEST_F(SetupViewTest, JumpEmitsEvenWhenItIsAlreadySet) {
    // Set before the second view is built, so that view has to take its starting index from the
    // setup object.
    setup->setSliderMouseControl(1);
    SetupView fresh(nullptr, setup.get(), nullptr);
    ComboBoxController* slider = fresh.selectors()[2];
    EXPECT_EQ(slider->currentIndex(), 1);
    QSignalSpy spy(setup.get(), &SetupData::sliderMouseControlChanged);
    slider->slotItemSelected(1);
    slider->slotItemSelected(1);
    // The value was 1 before either pick, so a setter that skipped unchanged values would give no
    // signal here instead of two.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[1][0].toInt(), 1);
    QSignalSpy knob(setup.get(), &SetupData::knobMouseControlChanged);
    fresh.selectors()[1]->slotItemSelected(1);
    EXPECT_EQ(setup->knobMouseControl(), 1);
}

// "Path" names the folder with or without its trailing separator: both give the same program,
// and the button starts it.
TEST_F(SetupViewTest, APathWithOrWithoutItsTrailingSeparatorStartsThePanel) {
    const QString program = makeProgram();
    const QString folderOnly = QFileInfo(program).absolutePath();
    const QString marker = folderOnly + QStringLiteral("/started");
    Answerer answers;

    // No value at all.
    view->slotControlPanelButtonClicked();
    // The list of boxes keeps growing during the test, so the size of 1 checked in the last loop
    // means that no later click showed a message.
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Could not start Control Panel.")});

    // Only the composed name is compared for these Windows paths; nothing is started. A backslash
    // is added to "C:\A B\C" and none to "C:\A B\C\", so both give one separator before the
    // program name.
    for (const QString& path : {QStringLiteral("C:\\A B\\C"), QStringLiteral("C:\\A B\\C\\")}) {
        setPath(path);
        EXPECT_EQ(SetupView::controlPanelProgram(), QStringLiteral("C:\\A B\\C\\zkusb_cp.exe")) << path.toStdString();
    }
    for (const QString& path : {folderOnly, folderOnly + QLatin1Char('/')}) {
        SCOPED_TRACE(path.toStdString());
        // Without this the second round would pass on the mark left by the first.
        QFile::remove(marker);
        setPath(path);
        EXPECT_EQ(SetupView::controlPanelProgram(), program);
        view->slotControlPanelButtonClicked();
        // The panel runs as a process of its own, so its mark can appear some time after the click
        // returns.
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 10000));
        EXPECT_EQ(answers.boxes.size(), 1);
    }
}

// An empty "Path" names no folder (a start would look for the bare program name along the
// search path): nothing starts and the message is shown.
TEST_F(SetupViewTest, AnEmptyPathStartsNothingFromTheSearchPath) {
    const QString program = makeProgram();
    const QString dir = QFileInfo(program).absolutePath();
    const QByteArray oldPath = qgetenv("PATH");
    // Puts a runnable zkusb_cp.exe on the search path, so that a start by bare name would succeed
    // and leave the mark.
    qputenv("PATH", dir.toUtf8() + ':' + oldPath);
    Answerer answers;
    // The value exists but is empty, unlike the first click of the previous test, where it had not
    // been written.
    setPath(QString());
    view->slotControlPanelButtonClicked();
    // A relative folder likewise: nothing starts from wherever the mixer happens to run.
    const QString current = QDir::currentPath();
    // From here "./zkusb_cp.exe" names a real, runnable file, so a missing mark shows that the
    // relative path was refused, not that the program was absent.
    QDir::setCurrent(dir);
    setPath(QStringLiteral("./"));
    EXPECT_EQ(SetupView::controlPanelProgram(), QStringLiteral("./zkusb_cp.exe"));
    view->slotControlPanelButtonClicked();
    // Gives a wrongly started process time to leave its mark before the check that there is none.
    settle(300);
    // Working directory and PATH belong to the whole process, so both are restored before the
    // checks.
    QDir::setCurrent(current);
    qputenv("PATH", oldPath);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/started")));
    // One message for each of the two clicks, the empty path and the relative one.
    EXPECT_EQ(answers.boxes, QStringList(2, QStringLiteral("Could not start Control Panel.")));
}

// ---- on the mixer's window and the simulated device ----

class SetupDeviceTest : public DeviceSceneTest {};

bool deviceGot(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST_F(SetupDeviceTest, HundredHertzWritesThreeToTheFourInputsAndDropsTakeSceneFilesOnly) {
    startConnected();
    AreaManager* area = window->areaManager();
    area->setupData()->setViewType(1);
    auto* view = qobject_cast<SetupView*>(area->setupView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pos(), QPoint(2, 29));
    settle(20);
    shoot(window.get(), "setup_view.png");
    // Row 3 is "100Hz". The selector reports channel 0, yet the device must log the change for
    // channels 0 to 3, for example "change 4 2 3" for element 4, channel 2, value 3.
    view->selectors()[0]->slotItemSelected(3);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_TRUE(waitUntil([&] { return deviceGot(log(), "change 4 " + std::to_string(channel) + " 3"); }))
            << channel << "\n" << dump();

    ASSERT_TRUE(scenes()->storeScene(5, QStringLiteral("Dropped")));
    // Both files hold the same document, so only the extension can decide which one is accepted.
    const QString scene = file(QStringLiteral("dropped.xh-ln4"), sceneDocument(scenes()));
    const QString other = file(QStringLiteral("dropped.xml"), sceneDocument(scenes()));
    // Clears scene 5 after the files are written, so the name checked at the end can only come
    // from the dropped file.
    scenes()->initializeScenes();
    ASSERT_TRUE(scenes()->isSceneEmpty(5));
    for (const auto& [path, accepted] : {std::pair{scene, true}, std::pair{other, false}}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from not accepted, so the flag is true only if the view itself accepts the drag.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(view, &enter);
        EXPECT_EQ(enter.isAccepted(), accepted) << path.toStdString();
        if (!accepted) continue;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &drop);
        EXPECT_EQ(scenes()->sceneName(5), QStringLiteral("Dropped"));
    }
}

}  // namespace
}  // namespace xh::mixer::test
