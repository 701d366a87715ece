// The strip along the top of the main window: window buttons, the file menu, the scene
// selector with the current scene's number, the store button, the three view buttons and the
// help button. It turns the user's choices into scene-memory calls and locks the selector and
// the store button while a recall or a store waits for the device. GUI thread only.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "base_area.h"

namespace xh::mixer {

class ButtonGroup;
class ComboBoxController;
class LabelController;
class PushButtonController;
class SceneDialogs;
class SceneMemory;
class ToggleButtonController;

class ToolArea : public BaseArea {
    Q_OBJECT
public:
    ToolArea(QWidget* parent, SetupData* setupData);

    // Asks to save modified scenes before a file replaces them; false when the user cancelled
    // or the save did not happen.
    bool maybeSave();

    // The store and import dialogs being run.
    SceneDialogs* sceneDialogs() const { return dialogs_; }
    ComboBoxController* sceneSelector() const { return sceneSelector_; }
    LabelController* sceneNumberLabel() const { return sceneNumberLabel_; }
    PushButtonController* storeButton() const { return storeButton_; }
    PushButtonController* fileButton() const { return fileButton_; }
    PushButtonController* helpButton() const { return helpButton_; }
    ButtonGroup* viewGroup() const { return viewGroup_; }
    const QTimer& storeTimer() const { return storeTimer_; }
    // The file menu while it runs.
    QMenu* fileMenu() const { return fileMenu_; }

public slots:
    void slotUpdateSceneList();
    void finishStore();
    void slotCloseButtonClicked();
    void slotViewButtonChanged(int id);
    void slotMinimizeButtonClicked();
    void slotMenuButtonClicked();
    void slotFileOpen();
    void slotFileSave();
    void slotSceneListOpen();
    void slotImportScene();
    void slotInitializeScene();
    void slotSceneStoreButtonClicked();
    void slotQuestionButtonClicked();
    void slotSceneListSelected(int index);
    void slotSceneNameEditTextChanged(const QString& text);
    void slotSendStoreSceneCommand();
    void slotBlindEnabled(bool enable);
    void slotMixerViewSelected();
    void slotSetupViewSelected();
    void slotAboutViewSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SceneMemory* scenes() const;
    // The commands that act only while the selector is enabled (not locked, not blind).
    bool commandsOpen() const;
    void showSceneNumber(int position);
    // Selects the current scene's entry and shows its name and number.
    void showCurrentEntry();
    // Locked (a store or recall waits for the device) and blind, applied to the controls.
    void updateEnabled();
    void selectView(int id);

    ToggleButtonController* mixerViewButton_ = nullptr;
    ToggleButtonController* setupViewButton_ = nullptr;
    ToggleButtonController* aboutViewButton_ = nullptr;
    PushButtonController* closeButton_ = nullptr;
    PushButtonController* minimizeButton_ = nullptr;
    PushButtonController* fileButton_ = nullptr;
    PushButtonController* storeButton_ = nullptr;
    PushButtonController* helpButton_ = nullptr;
    ButtonGroup* viewGroup_ = nullptr;
    LabelController* sceneNumberLabel_ = nullptr;
    ComboBoxController* sceneSelector_ = nullptr;
    QTimer storeTimer_;
    SceneDialogs* dialogs_ = nullptr;
    QPointer<QMenu> fileMenu_;
    bool blind_ = false;
};

}  // namespace xh::mixer
