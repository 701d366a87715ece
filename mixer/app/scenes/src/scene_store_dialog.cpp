/*
 * Proposes a position and name for a new scene, lets the user change both, and stores the scene on
 * OK. Buttons and keyboard shortcuts end in the same two slots, and both slots ignore the request
 * while the name editor has the focus. The list row gives the position and the label gives the
 * name, read only at the moment of storing.
 */
#include "scene_store_dialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QShortcut>

#include "abstract_controller.h"
#include "buttons.h"
#include "custom_line_edit.h"
#include "scene_memory.h"
#include "setup_data.h"

namespace xh::mixer {

SceneStoreDlg::SceneStoreDlg(QWidget*, SetupData* setupData)
    : SceneDialogBase(nullptr, QSize(247, 472), QStringLiteral(":/images/xh_back_store.png"),
                      QRect(0, 0, 247, 32)),
      sceneMemory_(setupData ? setupData->sceneMemory() : nullptr),
      setupData_(setupData) {
    // Lets a click on the bare background focus the dialog itself, which focusInEvent() then hands
    // to the list.
    setFocusPolicy(Qt::ClickFocus);

    nameLabel_ = new LabelController(this, QRect(51, 63, 166, 15));
    nameLabel_->backgroundColor = Qt::black;
    nameLabel_->textColor = QColor(16, 155, 190);

    // The position proposed: the current scene, or with the initial data (or no user scene)
    // selected the first empty one.
    int position = 1;
    QString name;
    const int current = sceneMemory_ ? sceneMemory_->currentScene() : 0;
    if (current >= 1 && current <= kSceneRows) {
        position = current;
        name = sceneMemory_->isSceneEmpty(position) ? SceneMemory::defaultSceneName(position)
                                                    : sceneMemory_->sceneName(position);
    } else {
        // With no empty scene, or no scene memory, the proposal stays at position 1, even if a
        // scene is already there.
        if (sceneMemory_ && sceneMemory_->hasEmptyScene()) position = sceneMemory_->firstEmptyScene();
        name = SceneMemory::defaultSceneName(position);
    }
    nameLabel_->setText(name);
    nameLabel_->editable = true;

    addDialogButtons(QPoint(106, 435), [this] { slotOkButtonClicked(); }, [this] { slotCloseButtonClicked(); });

    sceneList_ = new SceneListBox(this, QRect(28, 103, 189, 320));
    sceneList_->textColor = QColor(153, 153, 153);
    sceneList_->backgroundColor = Qt::white;
    sceneList_->highlightBackgroundColor = QColor(16, 155, 190);
    sceneList_->highlightTextColor = Qt::white;
    for (int r = 0; r < kSceneRows; ++r)
        sceneList_->setItemText(r, sceneMemory_ ? sceneMemory_->sceneName(r + 1) : QString());
    sceneList_->setCurrentIndex(position - 1);
    sceneList_->show();
    sceneList_->setFocus(Qt::OtherFocusReason);

    // Editing starts after the list has taken the focus; a later setFocus() on the list would take
    // it from the editor, and editingName() goes by focus.
    nameLabel_->startEditing();

    // Shortcuts work whichever child has the focus. Return and the keypad's Enter are separate
    // keys, so each needs its own.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    auto* ret = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    connect(escape, &QShortcut::activated, this, &SceneStoreDlg::slotCloseButtonClicked);
    connect(ret, &QShortcut::activated, this, &SceneStoreDlg::slotOkButtonClicked);
    connect(enter, &QShortcut::activated, this, &SceneStoreDlg::slotOkButtonClicked);
}

bool SceneStoreDlg::editingName() const {
    // An editor that exists but has lost the focus does not count, so it cannot block OK or
    // closing.
    const QWidget* editor = nameLabel_->editor();
    return editor && QApplication::focusWidget() == editor;
}

void SceneStoreDlg::slotOkButtonClicked() {
    // busy_ is never reset, since the first pass ends by closing the dialog; a second OK during
    // storing is dropped.
    if (editingName() || busy_) return;
    busy_ = true;
    const int position = sceneList_->currentIndex() + 1;
    // A failed store skips this signal only; the dialog still reports completion and closes.
    if (sceneMemory_ && sceneMemory_->storeScene(position, nameLabel_->text()))
        emit sendStoreSceneCommand();
    emit sceneStoreCompleted();
    close();
}

void SceneStoreDlg::slotCloseButtonClicked() {
    if (editingName()) return;
    close();
}

void SceneStoreDlg::focusInEvent(QFocusEvent* event) {
    sceneList_->setFocus(Qt::OtherFocusReason);
    SceneDialogBase::focusInEvent(event);
}

void SceneStoreDlg::keyPressEvent(QKeyEvent* event) {
    // Escape goes through the shortcut only: the dialog's own rejection would close it while
    // the name is being edited.
    if (event->key() == Qt::Key_Escape) return;
    SceneDialogBase::keyPressEvent(event);
}

}  // namespace xh::mixer
