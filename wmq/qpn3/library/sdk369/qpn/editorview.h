// A plug-in view tied to its edit controller: the controller is held counted and told when
// the view is attached, removed and destroyed. Host user-interface thread only.
#pragma once

#include "qpn/editcontroller.h"
#include "qpn/pluginview.h"

namespace Kestrafin::Qpn {

class EditorView : public CPluginView {
public:
    // The controller may be null; the rectangle is copied when given.
    explicit EditorView(EditController* controller, const ViewRect* size = nullptr);
    // Tells the controller editorDestroyed, then releases it.
    ~EditorView() override;

    EditController* getController() const { return controller; }

    // The controller's editorAttached / editorRemoved with this view.
    void attachedToParent() override;
    void removedFromParent() override;

    // No class name of its own: the view still answers "CPluginView".

protected:
    IPtr<EditController> controller;
};

}  // namespace Kestrafin::Qpn
