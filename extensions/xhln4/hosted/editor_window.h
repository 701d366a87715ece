// The editor window of a hosted plug-in: a host window from one of the host's editor
// templates, whose small controller builds the plug-in's own editor view. Host UI thread.
#pragma once

#include <atomic>

#include "custom_pane_plugin.h"
#include "wshost/host_controllers.h"

namespace Kestrafin::Xhln4 {

// "TeskarQpnEditor" or "TeskarQpnEditor55" after the host's name and version, or null.
const char8* editorTemplateName(FUnknown* hostContext);

class CustomPanePluginEditController final : public xh::host::IPlugController, public xh::host::IViewBuilder {
public:
    // plugin: not counted; the main object keeps it while its window exists.
    CustomPanePluginEditController(FUnknown* hostContext, CustomPaneQpnPlugin* plugin);

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;
    // The window has no parameters of its own.
    tresult XH_COMCALL getParameter(const char8*, FUnknown** parameter) override;
    tresult XH_COMCALL parameterChanged(FUnknown*, int32) override { return kResultFalse; }
    // "editor": the hosted controller's editor view.
    tresult XH_COMCALL createView(const char8* name, int32 reserved, FUnknown** view) override;

private:
    virtual ~CustomPanePluginEditController();

    std::atomic<int32> refs_{1};
    FUnknown* context_;
    CustomPaneQpnPlugin* plugin_;
};

}  // namespace Kestrafin::Xhln4
