// The tool bar on a setup model of its own (real device memory object, no device) and on the
// mixer's window on the simulated device: scene selection and its lock, the file commands,
// the view shortcuts, the Japanese menu and the effect windows that follow the main window.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "area_manager.h"
#include "buttons.h"
#include "combo_box.h"
#include "custom_line_edit.h"
#include "effect_manager.h"
#include "fx_folder.h"
#include "mixer_main.h"
#include "scene_dialogs.h"
#include "scene_list.h"
#include "scene_store_dialog.h"
#include "support.h"
#include "timing.h"
#include "tool_area.h"

namespace xh::mixer::test {
namespace {

void setDeviceless(bool deviceless) {
    QSettings editor(QSettings::UserScope, QStringLiteral("Teskar"), QStringLiteral("XH Editor"));
    if (deviceless)
        editor.setValue(QStringLiteral("useDriver"), 0);
    else
        editor.remove(QStringLiteral("useDriver"));
}

bool locked(ToolArea* tools) {
    return !tools->sceneSelector()->isEnabled() && !tools->storeButton()->isEnabled();
}
bool unlocked(ToolArea* tools) {
    return tools->sceneSelector()->isEnabled() && tools->storeButton()->isEnabled();
}

// The texts of the file menu, read while it runs; `pick` is triggered before it closes.
QStringList runFileMenu(ToolArea* tools, const QString& pick = {}) {
    QStringList texts;
    // Dies with this call: a menu that never opened leaves no answer behind to fire later.
    QObject call;
    QTimer::singleShot(20, &call, [&] {
        QMenu* menu = tools->fileMenu();
        if (!menu) return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("-")
                                       : a->text() + QLatin1Char('|') + a->shortcut().toString());
            if (a->text() == pick) chosen = a;
        }
        menu->close();
        if (chosen) chosen->trigger();
    });
    tools->slotMenuButtonClicked();
    settle(20);
    return texts;
}

class ToolAreaTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        setTimeScalePercent(5);
        setDeviceless(false);
    }
    void TearDown() override {
        delete tools;
        setDeviceless(false);
        SceneTest::TearDown();
    }
    ToolArea* makeTools() {
        tools = new ToolArea(nullptr, setup.get());
        return tools;
    }
    // The user picks an entry of the selector.
    void pick(int index) { tools->sceneSelector()->slotItemSelected(index); }

    QPointer<ToolArea> tools;
};

TEST_F(ToolAreaTest, HoldsTheTwentyOneScenesAndShowsTheCurrentOne) {
    fill(1, 2);
    scenes->setCurrentScene(2);
    makeTools();
    ComboBoxController* selector = tools->sceneSelector();
    ASSERT_EQ(selector->count(), 21);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("Initial Data"));
    EXPECT_EQ(selector->itemText(2), QStringLiteral("S2"));
    EXPECT_EQ(selector->itemText(20), QStringLiteral("---"));
    EXPECT_EQ(selector->currentIndex(), 2);
    EXPECT_EQ(selector->displayText(), QStringLiteral("S2"));
    EXPECT_TRUE(selector->editable);
    EXPECT_EQ(selector->maxLength, 16);
    EXPECT_EQ(selector->geometry(), QRect(104, 3, 149, 20));
    EXPECT_EQ(tools->sceneNumberLabel()->text(), QStringLiteral("2"));
    EXPECT_EQ(tools->viewGroup()->currentIndex(), 0);
    EXPECT_TRUE(tools->viewGroup()->buttons()[0]->isChecked());
    EXPECT_EQ(tools->storeTimer().interval(), scaled(10000));
    EXPECT_TRUE(tools->storeTimer().isSingleShot());
    // The picture buttons: close, minimise, file, store, help and the three views.
    QList<QPoint> places;
    for (QWidget* button : tools->findChildren<PushButtonController*>()) places << button->pos();
    for (QWidget* button : tools->viewGroup()->buttons()) places << button->pos();
    EXPECT_EQ(places, (QList<QPoint>{{6, 3}, {25, 3}, {54, 3}, {253, 3}, {455, 3}, {324, 6}, {359, 6}, {394, 6}}));
    EXPECT_EQ(tools->sceneNumberLabel()->geometry(), QRect(74, 3, 30, 20));
    // The help button keeps to the right edge.
    tools->setFixedSize(600, 27);
    tools->show();
    settle(10);
    EXPECT_EQ(tools->helpButton()->pos(), QPoint(599 - 26, 3));
}

TEST_F(ToolAreaTest, AnEmptySceneBecomesCurrentUnlockedAndTheNextStoreProposesIt) {
    fill(1, 2);
    makeTools();
    pick(7);
    EXPECT_EQ(scenes->currentScene(), 7);
    EXPECT_EQ(tools->sceneNumberLabel()->text(), QStringLiteral("7"));
    EXPECT_FALSE(tools->sceneSelector()->editable);
    EXPECT_TRUE(unlocked(tools));
    EXPECT_FALSE(tools->storeTimer().isActive());

    Answerer answers;
    int proposed = -1;
    QWidget* parent = tools;
    answers.other = [&](QWidget* modal) {
        auto* dialog = qobject_cast<SceneStoreDlg*>(modal);
        if (!dialog || proposed != -1) return;
        proposed = dialog->sceneList()->currentIndex();
        parent = dialog->parentWidget();
        dialog->close();
    };
    tools->slotSceneStoreButtonClicked();
    // Rows list the twenty user scenes from 1.
    EXPECT_EQ(proposed + 1, 7);
    // The dialog is a window of its own, not a child of the tool bar.
    EXPECT_EQ(parent, nullptr);
}

TEST_F(ToolAreaTest, AStoredSceneLocksUntilTheTimeOutWithoutAnAnswer) {
    fill(1, 3);
    makeTools();
    pick(3);
    EXPECT_EQ(scenes->currentScene(), 3);
    EXPECT_TRUE(tools->sceneSelector()->editable);
    EXPECT_TRUE(locked(tools));
    EXPECT_TRUE(tools->fileButton()->isEnabled());
    // Locked, the commands are inert.
    tools->slotMixerViewSelected();
    tools->slotSetupViewSelected();
    EXPECT_EQ(setup->viewType(), 0);
    EXPECT_TRUE(runFileMenu(tools).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return unlocked(tools); }, 5000));
    EXPECT_FALSE(tools->storeTimer().isActive());
}

// A scene whose data the device memory refuses is not recalled: the device keeps the current
// scene, so the selector goes back to it and nothing waits for the device.
TEST_F(ToolAreaTest, ARefusedSceneLeavesTheCurrentSceneAndNoLock) {
    // A chunk the device memory refuses; a scene file with it is refused, the settings file
    // keeps it as stored.
    QXmlStreamReader settings("<Dev><SceneData><Scene No=\"4\" name=\"Bad\" sz=\"3\">" +
                              QByteArray("\1\2\3", 3).toBase64() + "</Scene></SceneData></Dev>");
    ASSERT_TRUE(settings.readNextStartElement());
    scenes->readSceneElements(settings);
    fill(2, 2);
    scenes->setCurrentScene(2);
    makeTools();
    ASSERT_EQ(tools->sceneSelector()->itemText(4), QStringLiteral("Bad"));
    pick(4);
    EXPECT_EQ(scenes->currentScene(), 2);
    EXPECT_EQ(tools->sceneSelector()->currentIndex(), 2);
    EXPECT_EQ(tools->sceneSelector()->displayText(), QStringLiteral("S2"));
    EXPECT_EQ(tools->sceneNumberLabel()->text(), QStringLiteral("2"));
    EXPECT_TRUE(tools->sceneSelector()->editable);
    EXPECT_TRUE(unlocked(tools));
    EXPECT_FALSE(tools->storeTimer().isActive());
}

TEST_F(ToolAreaTest, BlindDisablesTheCommandsAndAnUnlockWhileBlindWaitsForTheDevice) {
    fill(1, 3);
    makeTools();
    setup->setBlind(true);
    EXPECT_TRUE(locked(tools));
    EXPECT_FALSE(tools->fileButton()->isEnabled());
    for (auto* view : tools->viewGroup()->buttons()) EXPECT_FALSE(view->isEnabled());
    setup->setBlind(false);
    EXPECT_TRUE(unlocked(tools));
    EXPECT_TRUE(tools->fileButton()->isEnabled());

    // A recall's lock that ends while the device is away leaves the selector off until it is back.
    pick(3);
    setup->setBlind(true);
    tools->finishStore();
    EXPECT_TRUE(locked(tools));
    setup->setBlind(false);
    EXPECT_TRUE(unlocked(tools));
}

// The no-device mask may be up before the tool bar is made: it starts blind, unless the mixer
// runs without the device.
TEST_F(ToolAreaTest, AToolBarMadeWhileBlindStartsBlind) {
    setup->setBlind(true);
    makeTools();
    EXPECT_TRUE(locked(tools));
    EXPECT_FALSE(tools->fileButton()->isEnabled());
    delete tools;
    setDeviceless(true);
    makeTools();
    EXPECT_TRUE(unlocked(tools));
    EXPECT_TRUE(tools->fileButton()->isEnabled());
}

TEST_F(ToolAreaTest, WithoutTheDeviceNothingLocksAndBlindIsIgnored) {
    setDeviceless(true);
    fill(1, 3);
    makeTools();
    pick(3);
    EXPECT_EQ(scenes->currentScene(), 3);
    EXPECT_TRUE(unlocked(tools));
    EXPECT_FALSE(tools->storeTimer().isActive());
    setup->setBlind(true);
    EXPECT_TRUE(unlocked(tools));
    EXPECT_TRUE(tools->fileButton()->isEnabled());
}

TEST_F(ToolAreaTest, RenamingTheCurrentSceneChangesTheSavedNameNotTheModifiedState) {
    fill(1, 3);
    scenes->setCurrentScene(2);
    makeTools();
    Answerer answers;
    answers.files << folder.path() + QStringLiteral("/first.XH-LN4");
    tools->slotFileSave();
    ASSERT_FALSE(scenes->isModified());

    ComboBoxController* selector = tools->sceneSelector();
    selector->startEditing();
    ASSERT_NE(selector->editor(), nullptr);
    selector->editor()->setText(QStringLiteral("Renamed"));
    selector->slotEditingFinished();
    EXPECT_EQ(scenes->sceneName(2), QStringLiteral("Renamed"));
    EXPECT_FALSE(scenes->isModified());

    const QString second = folder.path() + QStringLiteral("/second.XH-LN4");
    answers.files << second;
    tools->slotFileSave();
    QFile saved(second);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    EXPECT_TRUE(content.contains("Renamed"));
    EXPECT_FALSE(content.contains("S2"));
}

TEST_F(ToolAreaTest, CtrlOWithModifiedScenesAndNoFileAsksAboutUntitled) {
    fill(1, 1);
    makeTools();
    tools->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tools));
    ASSERT_TRUE(scenes->isModified());
    ASSERT_TRUE(scenes->fileName().isEmpty());
    Answerer answers;
    answers.answers << QMessageBox::Cancel;
    QTest::keyClick(tools, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Save changes to Untitled")});
    // Cancel: no open dialog followed and the scenes are as they were.
    EXPECT_TRUE(answers.proposed.isEmpty());
    EXPECT_EQ(scenes->sceneName(1), QStringLiteral("S1"));

    // No: the open goes on to its file dialog.
    answers.answers << QMessageBox::No;
    EXPECT_TRUE(tools->maybeSave());
    EXPECT_EQ(answers.boxes.size(), 2);
}

TEST_F(ToolAreaTest, ViewShortcutsActOnlyWhileTheSelectorIsEnabled) {
    makeTools();
    tools->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tools));
    const struct {
        Qt::Key key;
        int view;
    } cases[] = {{Qt::Key_S, 1}, {Qt::Key_A, 2}, {Qt::Key_M, 0}};
    for (const auto& c : cases) {
        QTest::keyClick(tools, c.key, Qt::AltModifier);
        EXPECT_EQ(setup->viewType(), c.view) << c.key;
    }
    tools->slotSendStoreSceneCommand();
    ASSERT_TRUE(locked(tools));
    QTest::keyClick(tools, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(setup->viewType(), 0);
    tools->finishStore();
    setup->setBlind(true);
    QTest::keyClick(tools, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(setup->viewType(), 0);
}

TEST_F(ToolAreaTest, CtrlLOpensTheSceneListOnlyWhileTheSelectorIsEnabled) {
    fill(1, 3);
    makeTools();
    tools->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tools));
    ComboBoxController* selector = tools->sceneSelector();
    tools->slotSendStoreSceneCommand();
    ASSERT_TRUE(locked(tools));
    QTest::keyClick(tools, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(selector->popup(), nullptr);
    tools->finishStore();
    QTest::keyClick(tools, Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(selector->popup(), nullptr);
    EXPECT_TRUE(selector->popup()->isVisible());
    selector->popup()->close();
}

// Help opens the manual beside the program, which the test program does not have; close
// quits when there is no main window to ask.
TEST_F(ToolAreaTest, HelpLooksForTheManualAndCloseQuitsWithoutAMainWindow) {
    makeTools();
    tools->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    Answerer answers;
    QTest::mouseClick(tools->helpButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Failed to load \"%1/XH-LN4_OperationManual.pdf\" document.")
                                             .arg(QCoreApplication::applicationDirPath())});

    QTimer::singleShot(0, tools, [this] { tools->slotCloseButtonClicked(); });
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(ToolAreaTest, TheFileMenuAndInitializeAnsweredNoChangesNothing) {
    fill(1, 3);
    makeTools();
    const QStringList entries = runFileMenu(tools);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("&Open|Ctrl+O"), QStringLiteral("&Save|Ctrl+S"),
                                    QStringLiteral("-"), QStringLiteral("&Import Scene|Ctrl+I"),
                                    QStringLiteral("-"), QStringLiteral("Initialize &All Scenes|")}));

    Answerer answers;
    answers.answers << QMessageBox::No;
    runFileMenu(tools, QStringLiteral("Initialize &All Scenes"));
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Initialize all scenes?")});
    for (int position = 1; position <= 3; ++position)
        EXPECT_EQ(tools->sceneSelector()->itemText(position), QStringLiteral("S%1").arg(position));
    EXPECT_FALSE(scenes->isSceneEmpty(2));

    answers.answers << QMessageBox::Yes;
    tools->slotInitializeScene();
    EXPECT_TRUE(scenes->isSceneEmpty(2));
    EXPECT_EQ(tools->sceneSelector()->itemText(2), QStringLiteral("---"));
    EXPECT_EQ(tools->sceneSelector()->itemText(0), QStringLiteral("Initial Data"));
}

TEST_F(ToolAreaTest, WithAJapaneseLocaleTheMenuIsInJapanese) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const int installed = installTranslations(*qApp);
    QLocale::setDefault(before);
    ASSERT_EQ(installed, 2);
    makeTools();
    const QStringList entries = runFileMenu(tools);
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("開く(&O)|Ctrl+O"), QStringLiteral("保存(&S)|Ctrl+S"),
                                    QStringLiteral("-"),
                                    QStringLiteral("シーンのインポート(&I)|Ctrl+I"),
                                    QStringLiteral("-"),
                                    QStringLiteral("全シーンの初期化(&A)|")}));
}

// ---- on the mixer's window and the simulated device ----

class ToolBarDeviceTest : public DeviceSceneTest {
protected:
    ToolArea* tools() { return qobject_cast<ToolArea*>(window->areaManager()->toolArea()); }
};

TEST_F(ToolBarDeviceTest, ARecallLocksUntilTheDeviceAnswers) {
    startConnected();
    ASSERT_NE(tools(), nullptr);
    EXPECT_EQ(tools()->geometry(), QRect(0, 0, 481, 27));
    ASSERT_TRUE(scenes()->storeScene(3, QStringLiteral("Three")));
    tools()->slotUpdateSceneList();
    // Long enough that only the device's answer can end the lock.
    setTimeScalePercent(100);
    tools()->sceneSelector()->slotItemSelected(3);
    EXPECT_TRUE(locked(tools()));
    EXPECT_TRUE(tools()->storeTimer().isActive());
    EXPECT_TRUE(waitUntil([&] { return unlocked(tools()); }, 8000));
    EXPECT_FALSE(tools()->storeTimer().isActive());
    EXPECT_EQ(scenes()->currentScene(), 3);
    setTimeScalePercent(5);
}

TEST_F(ToolBarDeviceTest, CloseClosesTheMainWindowAndQuits) {
    startConnected();
    ASSERT_TRUE(window->isVisible());
    // Only the tool bar's own quit may end the run.
    qApp->setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, tools(), [this] { tools()->slotCloseButtonClicked(); });
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    qApp->setQuitOnLastWindowClosed(true);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ToolBarDeviceTest, MinimisingTheMainWindowHidesTheEffectWindowsAndRestoringShowsThem) {
    FxFolder fx{{QStringLiteral("chstrip"), QStringLiteral("hall")}};
    startConnected();
    AreaManager* area = window->areaManager();
    ASSERT_EQ(area->memory()->InsertEffect(0, 0, 0), S_OK);
    area->setupData()->effectManager()->setEditState(0, 2);
    area->setupData()->masterEffectManager()->setEditState(6, 2);
    QPointer<EffectWindow> strip = area->setupData()->effectManager()->window(0);
    QPointer<EffectWindow> reverb = area->setupData()->masterEffectManager()->currentWindow();
    ASSERT_TRUE(strip && reverb);
    ASSERT_TRUE(strip->isVisible() && reverb->isVisible());

    tools()->slotMinimizeButtonClicked();
    EXPECT_TRUE(waitUntil([&] { return !strip->isVisible() && !reverb->isVisible(); }, 5000));
    window->showNormal();
    EXPECT_TRUE(waitUntil([&] { return strip->isVisible() && reverb->isVisible(); }, 5000));
    delete strip.data();
    delete reverb.data();
}

}  // namespace
}  // namespace xh::mixer::test
