// The store dialog: the user picks one of the twenty scene positions and a name, and the
// device's current state is stored there. GUI thread only; run modally, deleted when closed.
#pragma once

#include "scene_list.h"

namespace xh::mixer {

class LabelController;
class PushButtonController;
class SceneMemory;
class SetupData;

class SceneStoreDlg : public SceneDialogBase {
    Q_OBJECT
public:
    // The window has no parent whatever `parent` is: it stands on its own over the mixer.
    SceneStoreDlg(QWidget* parent, SetupData* setupData);

    SceneListBox* sceneList() const { return sceneList_; }
    LabelController* nameLabel() const { return nameLabel_; }

    // Signals: sendStoreSceneCommand when a scene was stored and the device told,
    // sceneStoreCompleted when storing is over (stored or not).

public slots:
    void slotOkButtonClicked();
    void slotCloseButtonClicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The name is being edited in place.
    bool editingName() const;

    SceneListBox* sceneList_ = nullptr;
    SceneMemory* sceneMemory_ = nullptr;
    LabelController* nameLabel_ = nullptr;
    bool busy_ = false;
    SetupData* setupData_ = nullptr;
};

}  // namespace xh::mixer
