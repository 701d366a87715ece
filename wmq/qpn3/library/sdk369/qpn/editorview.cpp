/*
 * Passes the view's attach, remove and destroy events to its controller, and skips each call when
 * the view has none.
 */
#include "qpn/editorview.h"

namespace Kestrafin::Qpn {

EditorView::EditorView(EditController* controller, const ViewRect* size)
    : CPluginView(size), controller(controller) {}

EditorView::~EditorView() {
    if (controller) controller->editorDestroyed(this);
}

void EditorView::attachedToParent() {
    if (controller) controller->editorAttached(this);
}

void EditorView::removedFromParent() {
    if (controller) controller->editorRemoved(this);
}

}  // namespace Kestrafin::Qpn
