// The store and import dialogs being run, each held by a guarded pointer: one that closed
// (and so deleted itself) reads as none. The area manager closes those still open when the
// device is taken away. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "import_scene_dialog.h"
#include "scene_store_dialog.h"

namespace xh::mixer {

class SetupData;

class SceneDialogs : public QObject {
    Q_OBJECT
public:
    SceneDialogs(SetupData* setupData, QObject* parent = nullptr);

    // Runs the store dialog, a window of its own, modally; returns when it has closed.
    void runStoreDialog();
    // Lets the user pick a scene file to import from; once it is read, and while the device is
    // neither in use elsewhere nor veiled, runs the import dialog modally. True when the
    // dialog ran.
    bool runImportDialog(QWidget* parent);

    SceneStoreDlg* storeDialog() const { return storeDialog_; }
    ImportSceneDlg* importDialog() const { return importDialog_; }
    // The dialogs that are open now.
    QList<QWidget*> openDialogs() const;

signals:
    // Passed on from the dialogs.
    void sendStoreSceneCommand();
    void sceneStoreCompleted();

private:
    SetupData* setupData_;
    QPointer<SceneStoreDlg> storeDialog_;
    QPointer<ImportSceneDlg> importDialog_;
};

}  // namespace xh::mixer
