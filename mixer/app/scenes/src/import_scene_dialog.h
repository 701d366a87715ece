// The import dialog: the scenes of a scene file on the left, the device's on the right. Each
// Import stages a copy of a file scene for a device position; OK applies them all at once,
// anything else drops them. GUI thread only; run modally, deleted when closed.
#pragma once

#include "scene_list.h"

namespace xh::mixer {

class PushButtonController;
class SceneMemory;
class SetupData;

class ImportSceneDlg : public SceneDialogBase {
    Q_OBJECT
public:
    ImportSceneDlg(QWidget* parent, SetupData* setupData);
    // What OK did not apply is dropped.
    ~ImportSceneDlg() override;

    SceneListBox* fileList() const { return fileList_; }
    SceneListBox* deviceList() const { return deviceList_; }
    PushButtonController* importButton() const { return importButton_; }
    PushButtonController* fileButton() const { return fileButton_; }

    // Signals: sendStoreSceneCommand when the current scene was replaced and recalled,
    // sceneStoreCompleted when the scenes changed.

public slots:
    void slotImportButtonClicked();
    void slotFileButtonClicked();
    void slotOkButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillFileList();

    bool okInProgress_ = false;
    SceneListBox* fileList_ = nullptr;
    SceneListBox* deviceList_ = nullptr;
    PushButtonController* importButton_ = nullptr;
    PushButtonController* fileButton_ = nullptr;
    SetupData* setupData_ = nullptr;
    SceneMemory* sceneMemory_ = nullptr;
};

}  // namespace xh::mixer
