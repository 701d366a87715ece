/*
 * Builds the bar's controls once in the constructor, then reacts to their signals, to keyboard
 * shortcuts and to the setup model. Two facts decide what may be used: blind_, copied from the
 * model, and whether storeTimer_ is running. updateEnabled() turns both into the controls' enabled
 * states, and commandsOpen() reads the selector's state back, so a change to either fact must be
 * followed by updateEnabled(). Scene names, the current position and the modified mark stay in
 * SceneMemory; the selector and the number label only mirror them and are refreshed through
 * showCurrentEntry() or slotUpdateSceneList(). Without a scene memory the bar still shows default
 * names.
 */
#include "tool_area.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QResizeEvent>
#include <QShortcut>

#include "buttons.h"
#include "combo_box.h"
#include "custom_line_edit.h"
#include "main_window.h"
#include "menu_style.h"
#include "mixer_util.h"
#include "overlays.h"
#include "scene_dialogs.h"
#include "scene_memory.h"
#include "setup_data.h"
#include "timing.h"

namespace xh::mixer {

namespace {

constexpr int kSelectorEntries = 21;  // the initial data and the twenty scenes
constexpr int kHelpRightInset = 26;
constexpr int kSceneNameLength = 16;

// The tool bar's layout: where each picture button goes and what it shows.
struct ButtonPlace {
    QPoint at;
    const char* picture;
};
constexpr ButtonPlace kClose{{6, 3}, ":/images/xh_btn_close.png"};
constexpr ButtonPlace kMinimize{{25, 3}, ":/images/xh_btn_minimum.png"};
constexpr ButtonPlace kFile{{54, 3}, ":/images/xh_btn_file.png"};
constexpr ButtonPlace kStore{{253, 3}, ":/images/xh_btn_store.png"};
constexpr ButtonPlace kHelp{{455, 3}, ":/images/xh_btn_question.png"};
// The order matters: the index in this table is the id passed to setViewType() and used by
// selectView(), with 0 for mixer, 1 for setup and 2 for about.
constexpr ButtonPlace kViews[] = {{{324, 6}, ":/images/xh_btn_top_mix.png"},
                                  {{359, 6}, ":/images/xh_btn_setting.png"},
                                  {{394, 6}, ":/images/xh_btn_info.png"}};
// The number field, the selector and the store button adjoin: 74 + 30 = 104 is the selector's left
// edge, and 104 + 149 = 253 is the store button's.
constexpr QRect kNumberRect{74, 3, 30, 20};
constexpr QRect kSelectorRect{104, 3, 149, 20};
constexpr QPoint kMenuAt{54, 23};
// The page the bar lies on, from its top-left corner.
constexpr const char* kPagePicture = ":/images/xh_ln4_back.png";

PushButtonController* pushButton(QWidget* parent, const ButtonPlace& place) {
    return new PushButtonController(parent, place.at, QString::fromLatin1(place.picture), false);
}

}  // namespace

ToolArea::ToolArea(QWidget* parent, SetupData* setupData) : BaseArea(parent, setupData) {
    setFixedSize(481, 27);
    // The bar is the top of the drawn page: its background is the page picture's strip there.
    QPalette look = palette();
    // A pixmap brush is drawn from the widget's top-left corner, so the 27-pixel bar shows the
    // picture's top rows. A child widget paints this brush only with autoFillBackground set.
    look.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(QString::fromLatin1(kPagePicture))));
    setPalette(look);
    setAutoFillBackground(true);
    const QFont font = fontEbm8RegularOf(this);

    closeButton_ = pushButton(this, kClose);
    minimizeButton_ = pushButton(this, kMinimize);
    fileButton_ = pushButton(this, kFile);
    storeButton_ = pushButton(this, kStore);
    helpButton_ = pushButton(this, kHelp);
    // Pointers to the members let one loop fill them in step with kViews; both lists must keep the
    // same order.
    ToggleButtonController** views[] = {&mixerViewButton_, &setupViewButton_, &aboutViewButton_};
    viewGroup_ = new ButtonGroup(this);
    for (int id = 0; id < 3; ++id) {
        *views[id] = new ToggleButtonController(this, kViews[id].at,
                                                QString::fromLatin1(kViews[id].picture), false);
        viewGroup_->addButton(*views[id]);
    }
    // Done before buttonChanged is connected, so building the bar does not call setViewType() on
    // the model.
    viewGroup_->setCurrentButton(0);

    sceneNumberLabel_ = new LabelController(this, kNumberRect);
    sceneNumberLabel_->alignment = Qt::AlignCenter;
    sceneNumberLabel_->backgroundColor = Qt::black;
    sceneNumberLabel_->textColor = Qt::white;
    sceneNumberLabel_->setFont(font);

    const QString pulldown = QStringLiteral(":/images/xh_btn_pulldown.png");
    // The pull-down picture sits 19 pixels in from the selector's right edge, at x = 149 - 19 =
    // 130 within it.
    sceneSelector_ = new ComboBoxController(this, kSelectorRect, QPoint(kSelectorRect.width() - 19, 0),
                                            pulldown, 15, 1, true);
    applySelectorLook(sceneSelector_);
    sceneSelector_->popupBackground = QPixmap(QStringLiteral(":/images/xh_back_pulldown.png"));
    sceneSelector_->maxLength = kSceneNameLength;
    sceneSelector_->setFont(font);
    SceneMemory* memory = scenes();
    for (int position = 0; position < kSelectorEntries; ++position)
        sceneSelector_->addItem(memory ? memory->sceneName(position) : SceneMemory::defaultSceneName(position));
    const int current = memory ? memory->currentScene() : 0;
    // Also set before the signals are connected: otherwise showing the current scene at start
    // could run slotSceneListSelected() and recall it on the device.
    sceneSelector_->setCurrentIndex(current, false);
    sceneSelector_->editable = memory && memory->isSceneEditable(current);
    showSceneNumber(current);

    dialogs_ = new SceneDialogs(setupData, this);
    // The dialogs report back by signal: a completed store rereads the names, and a command sent
    // to the device starts the lock.
    connect(dialogs_, &SceneDialogs::sceneStoreCompleted, this, &ToolArea::slotUpdateSceneList);
    connect(dialogs_, &SceneDialogs::sendStoreSceneCommand, this, &ToolArea::slotSendStoreSceneCommand);

    connect(closeButton_, qOverload<>(&PushButtonController::clicked), this, &ToolArea::slotCloseButtonClicked);
    connect(minimizeButton_, qOverload<>(&PushButtonController::clicked), this,
            &ToolArea::slotMinimizeButtonClicked);
    connect(fileButton_, qOverload<>(&PushButtonController::clicked), this, &ToolArea::slotMenuButtonClicked);
    connect(storeButton_, qOverload<>(&PushButtonController::clicked), this,
            &ToolArea::slotSceneStoreButtonClicked);
    connect(helpButton_, qOverload<>(&PushButtonController::clicked), this,
            &ToolArea::slotQuestionButtonClicked);
    connect(viewGroup_, &ButtonGroup::buttonChanged, this, &ToolArea::slotViewButtonChanged);
    connect(sceneSelector_, &ComboBoxController::selected, this, &ToolArea::slotSceneListSelected);
    connect(sceneSelector_, &ComboBoxController::editTextChanged, this,
            &ToolArea::slotSceneNameEditTextChanged);
    if (setupData) connect(setupData, &SetupData::blindEnabled, this, &ToolArea::slotBlindEnabled);

    // A shortcut does not depend on its button being enabled, so the slots listed here check
    // commandsOpen() themselves or through selectView().
    const struct {
        QKeyCombination keys;
        void (ToolArea::*slot)();
    } shortcuts[] = {
        {Qt::CTRL | Qt::Key_O, &ToolArea::slotFileOpen},
        {Qt::CTRL | Qt::Key_S, &ToolArea::slotFileSave},
        {Qt::CTRL | Qt::Key_I, &ToolArea::slotImportScene},
        {Qt::CTRL | Qt::Key_T, &ToolArea::slotSceneStoreButtonClicked},
        {Qt::CTRL | Qt::Key_L, &ToolArea::slotSceneListOpen},
        {Qt::ALT | Qt::Key_F, &ToolArea::slotMenuButtonClicked},
        {Qt::ALT | Qt::Key_M, &ToolArea::slotMixerViewSelected},
        {Qt::ALT | Qt::Key_S, &ToolArea::slotSetupViewSelected},
        {Qt::ALT | Qt::Key_A, &ToolArea::slotAboutViewSelected},
    };
    for (const auto& s : shortcuts)
        connect(new QShortcut(QKeySequence(s.keys), this), &QShortcut::activated, this, s.slot);

    storeTimer_.setSingleShot(true);
    storeTimer_.setInterval(scaled(kStoreLockMs));
    connect(&storeTimer_, &QTimer::timeout, this, &ToolArea::finishStore);

    // The area may come after the device was found missing: start as blind as the model is.
    blind_ = setupData && setupData->blind() && !isDeviceless();
    // Nothing has applied blind_ yet; without this call a bar created while the model is blind
    // would start with its controls enabled.
    updateEnabled();
}

// Null without setup data, so callers test the result before use.
SceneMemory* ToolArea::scenes() const { return setupData() ? setupData()->sceneMemory() : nullptr; }

bool ToolArea::commandsOpen() const { return sceneSelector_->isEnabled(); }

void ToolArea::showSceneNumber(int position) { sceneNumberLabel_->setText(QString::number(position)); }

// The lock disables just the selector and the store button, while blind also disables the file and
// view buttons. During a lock the file button therefore looks usable, but slotMenuButtonClicked()
// returns at its commandsOpen() check.
void ToolArea::updateEnabled() {
    const bool locked = storeTimer_.isActive();
    fileButton_->setEnabled(!blind_);
    for (ToggleButtonController* view : viewGroup_->buttons()) view->setEnabled(!blind_);
    sceneSelector_->setEnabled(!blind_ && !locked);
    storeButton_->setEnabled(!blind_ && !locked);
}

void ToolArea::showCurrentEntry() {
    SceneMemory* memory = scenes();
    const int current = memory ? memory->currentScene() : 0;
    // Taken off and put back, so the shown text follows a renamed entry too.
    sceneSelector_->setCurrentIndex(-1, false);
    sceneSelector_->setCurrentIndex(current, false);
    sceneSelector_->editable = memory && memory->isSceneEditable(current);
    sceneSelector_->update();
    showSceneNumber(current);
}

void ToolArea::slotUpdateSceneList() {
    SceneMemory* memory = scenes();
    if (!memory) return;
    // Starts at 1: position 0, the initial data, keeps the text it got in the constructor.
    for (int position = 1; position < sceneSelector_->count(); ++position)
        sceneSelector_->setItemText(position, memory->sceneName(position));
    showCurrentEntry();
}

// There are three outcomes. Going from scene 3 to 7, a successful recall makes 7 current and
// starts the lock; an empty 7 becomes current without a lock; a refused recall of a filled 7
// leaves 3 current and puts the display back to 3.
void ToolArea::slotSceneListSelected(int index) {
    SceneMemory* memory = scenes();
    if (!memory) return;
    sceneSelector_->editable = memory->isSceneEditable(index);
    showSceneNumber(index);
    const bool recalled = memory->recallScene(index);
    if (!recalled && !memory->isSceneEmpty(index)) {
        // The device memory refused the scene's data: the device keeps the current scene.
        showCurrentEntry();
        return;
    }
    // An empty position becomes the target of the next store, without a device call.
    memory->setCurrentScene(index);
    // After an empty position no answer from the device is awaited, so the lock would serve no
    // purpose.
    if (recalled) slotSendStoreSceneCommand();
}

void ToolArea::slotSendStoreSceneCommand() {
    if (isDeviceless()) return;
    // A lock already running is not restarted, so a second command does not prolong it. The
    // interval is computed anew, so a time scale changed since construction counts.
    if (!storeTimer_.isActive()) storeTimer_.start(scaled(kStoreLockMs));
    updateEnabled();
}

// Runs when the timer expires, and as a public slot can also end the lock early. The timer must
// stop before updateEnabled(), which takes a running timer for a lock.
void ToolArea::finishStore() {
    if (isDeviceless()) return;
    storeTimer_.stop();
    updateEnabled();
}

// Blind and the lock are independent: if blind ends while the timer runs, the file and view
// buttons return at once, the selector and the store button only when the lock ends.
void ToolArea::slotBlindEnabled(bool enable) {
    if (isDeviceless()) return;
    blind_ = enable;
    updateEnabled();
}

void ToolArea::slotSceneNameEditTextChanged(const QString& text) {
    if (SceneMemory* memory = scenes()) memory->setSceneName(memory->currentScene(), text);
}

void ToolArea::slotSceneStoreButtonClicked() {
    if (commandsOpen()) dialogs_->runStoreDialog();
}

void ToolArea::slotImportScene() {
    if (commandsOpen()) dialogs_->runImportDialog(this);
}

void ToolArea::slotFileOpen() {
    SceneMemory* memory = scenes();
    // maybeSave() comes last because it may open a box and write a file, which must not happen
    // when the command is closed anyway.
    if (!memory || !commandsOpen() || !maybeSave()) return;
    memory->openSceneFile(this, false);
    slotUpdateSceneList();
}

void ToolArea::slotFileSave() {
    if (SceneMemory* memory = scenes(); memory && commandsOpen()) memory->writeSceneFile(this, QString());
}

bool ToolArea::maybeSave() {
    SceneMemory* memory = scenes();
    if (!memory || !memory->isModified()) return true;
    const bool untitled = memory->fileName().isEmpty();
    const QString untitledName = QStringLiteral("Untitled");
    const QString file = untitled ? untitledName : QDir(memory->workingFolder()).filePath(memory->fileName());
    MyMessageBox box(this, QMessageBox::Question, tr("Save changes to %1").arg(file),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Escape or closing the box counts as Cancel, which falls to the default case and keeps the
    // scenes from being replaced.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        // The result of the save is passed on, so a save that did not happen stops the caller just
        // as Cancel does.
        return memory->writeSceneFile(this, untitled ? untitledName : QString());
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void ToolArea::slotInitializeScene() {
    SceneMemory* memory = scenes();
    if (!memory) return;
    // Any answer but Yes leaves the scenes as they are.
    if (MyMessageBox::question(this, tr("Initialize all scenes?"), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) != QMessageBox::Yes)
        return;
    memory->initializeScenes();
    slotUpdateSceneList();
}

void ToolArea::slotSceneListOpen() {
    if (commandsOpen()) sceneSelector_->slotOpenPopup();
}

void ToolArea::slotMenuButtonClicked() {
    // exec() below runs its own event loop, so Alt+F can arrive while the menu is open; a set
    // fileMenu_ keeps a second menu from opening over it.
    if (!commandsOpen() || fileMenu_) return;
    QMenu menu(this);
    CMenuStyle style;
    menu.setStyle(&style);
    menu.setFont(fontEbm8RegularOf(this));
    menu.addAction(tr("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O), this, &ToolArea::slotFileOpen);
    menu.addAction(tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this, &ToolArea::slotFileSave);
    menu.addSeparator();
    menu.addAction(tr("&Import Scene"), QKeySequence(Qt::CTRL | Qt::Key_I), this, &ToolArea::slotImportScene);
    menu.addSeparator();
    menu.addAction(tr("Initialize &All Scenes"), this, &ToolArea::slotInitializeScene);
    // The menu lives on the stack, and the QPointer becomes null by itself when the menu is
    // destroyed on return, so nothing has to reset it.
    fileMenu_ = &menu;
    menu.exec(mapToGlobal(kMenuAt));
}

void ToolArea::slotCloseButtonClicked() {
    if (auto* main = qobject_cast<MainWindow*>(window())) {
        // close() returns false when the window refuses to close, and then the program keeps
        // running.
        if (main->close()) QApplication::quit();
        return;
    }
    QApplication::quit();
}

void ToolArea::slotMinimizeButtonClicked() {
    if (auto* main = qobject_cast<MainWindow*>(window())) main->showMinimized();
}

void ToolArea::slotQuestionButtonClicked() {
    openDocument(nullptr, QStringLiteral("XH-LN4_OperationManual.pdf"), QStringLiteral("Tarnmix_XH-LN4"));
}

void ToolArea::slotViewButtonChanged(int id) {
    if (setupData()) setupData()->setViewType(id);
}

void ToolArea::selectView(int id) {
    // Only the group is told; the model learns of the new view through buttonChanged and
    // slotViewButtonChanged(), the same way as after a click.
    if (commandsOpen()) viewGroup_->setCurrentButton(id);
}

void ToolArea::slotMixerViewSelected() { selectView(0); }
void ToolArea::slotSetupViewSelected() { selectView(1); }
void ToolArea::slotAboutViewSelected() { selectView(2); }

void ToolArea::resizeEvent(QResizeEvent* event) {
    BaseArea::resizeEvent(event);
    // Keeps the help button at a fixed distance from the right edge: at width 481 its x is 481 - 1
    // - 26 = 454. Qt holds back the resize event of a hidden widget until it is shown, so the
    // constructor's setFixedSize() does not get here before helpButton_ exists.
    helpButton_->move(width() - 1 - kHelpRightInset, kHelp.at.y());
}

}  // namespace xh::mixer
