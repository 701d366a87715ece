// The editor window of a hosted plug-in: a host window from one of the host's editor
// templates, whose small controller builds the plug-in's own editor view and serves the
// host's preset browser (QPN3 preset files under the plug-in's vendor and name). Host UI
// thread.
#pragma once

#include <atomic>

#include "custom_pane_plugin.h"
#include "wshost/host_controllers.h"

namespace Kestrafin::Xhln4 {

// "TeskarQpnEditor" or "TeskarQpnEditor55" after the host's name and version, or null.
const char8* editorTemplateName(FUnknown* hostContext);

class CustomPanePluginEditController final : public xh::host::IPlugController,
                                             public xh::host::IViewBuilder,
                                             public xh::host::IMediaSelectClient,
                                             public xh::host::IMediaCreateClient {
public:
    // plugin: not counted; the main object keeps it while its window exists.
    CustomPanePluginEditController(FUnknown* hostContext, CustomPaneQpnPlugin* plugin);

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;
    // The window has no parameters of its own.
    tresult XH_COMCALL getParameter(const char8*, FUnknown** parameter) override;
    tresult XH_COMCALL parameterChanged(FUnknown*, int32) override { return kResultFalse; }
    // "editor": the hosted controller's editor view; "presets": the host's preset browser.
    tresult XH_COMCALL createView(const char8* name, int32 reserved, FUnknown** view) override;

    // Preset browsing: the current item (a copy, or null), a snapshot of the plug-in before
    // browsing, loading a picked file, going back to the snapshot, saving a new file.
    xh::host::IMediaItem* XH_COMCALL currentItem() override;
    TBool XH_COMCALL beginBrowse() override;
    TBool XH_COMCALL selectItem(xh::host::IMediaItem* item) override;
    TBool XH_COMCALL cancelBrowse() override;
    TBool XH_COMCALL createItem(xh::host::IMediaItem* item, xh::host::IMediaItemAttributes* attributes) override;

private:
    virtual ~CustomPanePluginEditController();
    template <class T>
    T* hostService();
    // Replaces the plug-in's current item by a copy of `item` (null keeps none).
    void takeCurrent(xh::host::IMediaItem* item);
    // The preset read from (or written to) the item's stream through the host's media service;
    // the item becomes the current one when that succeeds.
    bool transferPreset(xh::host::IMediaItem* item, bool write);

    std::atomic<int32> refs_{1};
    FUnknown* context_;
    CustomPaneQpnPlugin* plugin_;
    xh::host::IMediaService* media_ = nullptr;
};

}  // namespace Kestrafin::Xhln4
