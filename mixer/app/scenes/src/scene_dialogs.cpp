/*
 * Runs the store and import dialogs one at a time and relays their signals to this object's own.
 * Each run creates the dialog, connects it and blocks in exec(); the dialog is deleted as that
 * ends, which clears its guarded pointer and lets the next run start.
 */
#include "scene_dialogs.h"

#include "import_scene_dialog.h"
#include "scene_memory.h"
#include "scene_store_dialog.h"
#include "setup_data.h"

namespace xh::mixer {

SceneDialogs::SceneDialogs(SetupData* setupData, QObject* parent)
    : QObject(parent), setupData_(setupData) {}

void SceneDialogs::runStoreDialog() {
    // Events are still handled during exec(), so a second request can arrive; an open dialog of
    // either kind turns it down.
    if (storeDialog_ || importDialog_ || !setupData_ || !setupData_->sceneMemory()) return;
    storeDialog_ = new SceneStoreDlg(nullptr, setupData_);
    connect(storeDialog_, &SceneStoreDlg::sceneStoreCompleted, this, &SceneDialogs::sceneStoreCompleted);
    connect(storeDialog_, &SceneStoreDlg::sendStoreSceneCommand, this,
            &SceneDialogs::sendStoreSceneCommand);
    storeDialog_->exec();
}

bool SceneDialogs::runImportDialog(QWidget* parent) {
    if (storeDialog_ || importDialog_ || !setupData_) return false;
    SceneMemory* scenes = setupData_->sceneMemory();
    // The device is checked after the file choice, so one taken away meanwhile is noticed.
    if (!scenes || !scenes->openSceneFile(parent, true)) return false;
    // The import list stays filled; without the device no dialog opens.
    if (setupData_->deviceInUse() || setupData_->blind()) return false;
    importDialog_ = new ImportSceneDlg(nullptr, setupData_);
    connect(importDialog_, &ImportSceneDlg::sceneStoreCompleted, this,
            &SceneDialogs::sceneStoreCompleted);
    connect(importDialog_, &ImportSceneDlg::sendStoreSceneCommand, this,
            &SceneDialogs::sendStoreSceneCommand);
    importDialog_->exec();
    return true;
}

QList<QWidget*> SceneDialogs::openDialogs() const {
    QList<QWidget*> out;
    if (storeDialog_) out << storeDialog_.data();
    if (importDialog_) out << importDialog_.data();
    return out;
}

}  // namespace xh::mixer
