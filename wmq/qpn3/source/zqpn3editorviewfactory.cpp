/*
 * Builds an editor view for a controller, fills it with the editor the factory makes, and
 * registers that builder with the controller wrapper.
 */
#include "zqpn3editorviewfactory.h"

#include "gui/zguieditor.h"
#include "zqpn3controllerwrapper.h"
#include "zqpn3editorviewwrapper.h"
#include "zwmqfactory.h"

namespace {

Kestrafin::IPlugView* CreateEditorView(ZQpn3ControllerWrapper& controller, ZWmqFactory* factory) {
    auto* view = new ZQpn3EditorViewWrapper(&controller);
    // The view comes first because the factory needs it to create the editor. Without an editor
    // the view is still returned, but its open fails.
    ZGuiEditor* editor = factory ? factory->CreateEditor(static_cast<ZEditorWrapper*>(view)) : nullptr;
    view->SetGuiEditor(editor);
    if (editor) {
        editor->HandleMessage(kZEditorStorage, controller.GetStorage());
        // A local passed by address, so the pointer is good only during the call.
        int32_t channels = controller.GetChannelCount();
        editor->HandleMessage(kZEditorChannelSetting, &channels);
    }
    return static_cast<Kestrafin::IPlugView*>(view);
}

}  // namespace

void ZQpn3InstallEditorViews() {
    ZQpn3ControllerWrapper::SetEditorViewFactory(&CreateEditorView);
}
