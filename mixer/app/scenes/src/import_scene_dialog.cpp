/*
 * Lets the user pair scenes of an opened file, listed on the left, with the device's scene
 * positions on the right. The import button hands each pair to the scene memory and enables OK,
 * which applies them, emits the store signals and closes. The dialog keeps no scenes itself: names
 * and pending pairs come from and go to sceneMemory_, which numbers scenes from 1 while the list
 * rows start at 0.
 */
#include "import_scene_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>

#include "buttons.h"
#include "mixer_util.h"
#include "overlays.h"
#include "scene_memory.h"
#include "setup_data.h"

namespace xh::mixer {

namespace {

SceneListBox* makeList(QWidget* parent, const QRect& geometry, const QFont& font) {
    auto* list = new SceneListBox(parent, geometry);
    list->setFont(font);
    list->textColor = QColor(153, 153, 153);
    list->highlightTextColor = Qt::white;
    return list;
}

}  // namespace

ImportSceneDlg::ImportSceneDlg(QWidget* parent, SetupData* setupData)
    : SceneDialogBase(parent, QSize(462, 433), QStringLiteral(":/images/xh_back_import.png"),
                      QRect(0, 0, 460, 32)),
      setupData_(setupData),
      sceneMemory_(setupData ? setupData->sceneMemory() : nullptr) {
    setFocusPolicy(Qt::NoFocus);

    importButton_ = new PushButtonController(this, QPoint(221, 214),
                                             QStringLiteral(":/images/xh_btn_import.png"), false);
    fileButton_ = new PushButtonController(this, QPoint(197, 41), QStringLiteral(":/images/xh_btn_folder.png"), false);
    addDialogButtons(QPoint(323, 396), [this] { slotOkButtonClicked(); }, [this] { close(); });
    okButton()->setEnabled(false);
    connect(importButton_, qOverload<>(&PushButtonController::clicked), this,
            &ImportSceneDlg::slotImportButtonClicked);
    connect(fileButton_, qOverload<>(&PushButtonController::clicked), this,
            &ImportSceneDlg::slotFileButtonClicked);

    const QFont font = makeFont(this, QStringLiteral("Teskar EBM10 Bold"), 10);
    fileList_ = makeList(this, QRect(28, 64, 189, 319), font);
    deviceList_ = makeList(this, QRect(245, 64, 189, 319), font);
    fillFileList();
    // Scene numbers start at 1, so 0 matches no row: nothing turns green and row 0 is selected
    // below. Current scene 3 colours and selects row 2.
    const int current = sceneMemory_ ? sceneMemory_->currentScene() : 0;
    for (int r = 0; r < kSceneRows; ++r) {
        MenuBoxItem* item = deviceList_->items()[r];
        item->text = sceneMemory_ ? sceneMemory_->sceneName(r + 1) : QString();
        if (r + 1 == current) {
            item->textColor = QColor(0, 128, 0);
            item->highlightTextColor = QColor(0, 255, 0);
        }
    }
    fileList_->setCurrentIndex(0);
    deviceList_->setCurrentIndex(current >= 1 && current <= kSceneRows ? current - 1 : 0);
    fileList_->setFocus(Qt::OtherFocusReason);

    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Qt reports the main Return key and the keypad's Enter as different keys, so both need a
    // shortcut.
    shortcut(QKeySequence(Qt::Key_Return), [this] { slotOkButtonClicked(); });
    shortcut(QKeySequence(Qt::Key_Enter), [this] { slotOkButtonClicked(); });
    shortcut(QKeySequence(Qt::Key_Left), [this] {
        if (!fileList_->hasFocus()) fileList_->setFocus(Qt::OtherFocusReason);
    });
    shortcut(QKeySequence(Qt::Key_Right), [this] {
        if (!deviceList_->hasFocus()) deviceList_->setFocus(Qt::OtherFocusReason);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { slotFileButtonClicked(); });
}

// Pending pairs end with the dialog, whether it was confirmed or cancelled.
ImportSceneDlg::~ImportSceneDlg() {
    if (sceneMemory_) sceneMemory_->clearImport();
}

void ImportSceneDlg::fillFileList() {
    for (int r = 0; r < kSceneRows; ++r)
        fileList_->setItemText(r, sceneMemory_ ? sceneMemory_->importSceneName(r + 1) : QString());
}

// File row 4 and device row 0 become assignImport(5, 1). The device row then shows the file
// scene's name, before OK applies anything.
void ImportSceneDlg::slotImportButtonClicked() {
    if (!sceneMemory_) return;
    const int source = fileList_->currentIndex() + 1;
    const int row = deviceList_->currentIndex();
    if (row < 0 || row >= kSceneRows) return;
    sceneMemory_->assignImport(source, row + 1);
    deviceList_->setItemText(row, sceneMemory_->importSceneName(source));
    deviceList_->repaint();
    okButton()->setEnabled(true);
}

void ImportSceneDlg::slotFileButtonClicked() {
    if (!sceneMemory_) return;
    // A QPointer, since the focused widget may be destroyed while the file is being chosen; it is
    // then null and the focus is left alone.
    QPointer<QWidget> focused = QApplication::focusWidget();
    sceneMemory_->openSceneFile(this, true);
    // Asked after the call, because the state may change while it runs. Posting the close event
    // lets this slot finish before the dialog closes. setupData_ can't be null here, as
    // sceneMemory_ was taken from it.
    if (setupData_->deviceInUse() || setupData_->blind()) {
        QCoreApplication::postEvent(this, new QCloseEvent());
    } else {
        fillFileList();
        fileList_->repaint();
    }
    if (focused) focused->setFocus(Qt::OtherFocusReason);
}

void ImportSceneDlg::slotOkButtonClicked() {
    // The flag stops a second Return from entering again while the question is open. It is cleared
    // only when the user declines, so that OK can be tried again; otherwise the dialog closes.
    if (okInProgress_ || !sceneMemory_) return;
    okInProgress_ = true;
    if (sceneMemory_->importOverwritesModified() &&
        MyMessageBox::question(this, tr("Parameter is modified.\nOK?"),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) != QMessageBox::Yes) {
        okInProgress_ = false;
        return;
    }
    // The store command is sent only if applyImport() reports true, but completion is signalled
    // either way.
    if (sceneMemory_->applyImport()) emit sendStoreSceneCommand();
    emit sceneStoreCompleted();
    close();
}

void ImportSceneDlg::keyPressEvent(QKeyEvent* event) {
    // Escape goes through the shortcut, like every other key of the dialog.
    if (event->key() == Qt::Key_Escape) return;
    SceneDialogBase::keyPressEvent(event);
}

}  // namespace xh::mixer
