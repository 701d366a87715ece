/*
 * Opens a host window for a hosted plug-in and answers what that window asks for.
 * createEditorWindow picks a template and hands the window a controller; createView then returns
 * the plug-in's own view or sets up the preset browser. While browsing, beginBrowse stores a
 * snapshot, selectItem and createItem go through transferPreset, and cancelBrowse loads the
 * snapshot back. The current item and the snapshot live in the CustomPaneQpnPlugin, so they
 * outlast the controller of one window.
 */
#include "editor_window.h"

#include <cstring>
#include <memory>
#include <string>

#include "extbase/query.h"
#include "interfaces/iplugview.h"
#include "qpnpreset/presetfile.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

constexpr char8 kEditorOld[] = "TeskarQpnEditor";
constexpr char8 kEditorNew[] = "TeskarQpnEditor55";

// The number after the last blank of a version text ("Version 5.0.2" -> 5.0); a comma counts
// as the decimal point. False for a text that starts with its last blank.
bool versionNumber(const char16* text, double* number) {
    const char16* last = nullptr;
    for (const char16* p = text; *p; ++p)
        if (*p == u' ') last = p;
    *number = 0.0;
    // A text with no blank at all counts as 0.0, which selects the old template.
    if (!last) return true;
    if (last == text) return false;
    const char16* p = last;
    while (*p == u' ') ++p;
    // For "5.5.1" this gives whole 5, then 5 * 0.1, and stops at the second point: 5.5. Text
    // without digits gives 0.
    double whole = 0, fraction = 0, scale = 1;
    for (; *p >= u'0' && *p <= u'9'; ++p) whole = whole * 10 + (*p - u'0');
    if (*p == u'.' || *p == u',')
        for (++p; *p >= u'0' && *p <= u'9'; ++p) fraction += (*p - u'0') * (scale /= 10);
    *number = whole + fraction;
    return true;
}

}  // namespace

const char8* editorTemplateName(FUnknown* hostContext) {
    void* out = nullptr;
    if (!hostContext || hostContext->queryInterface(IHostApplicationInfo::iid, &out) != kResultOk || !out) return nullptr;
    auto* info = static_cast<IHostApplicationInfo*>(out);
    const char16* name = info->getName();
    const char16* version = info->getVersion();
    const char8* result = nullptr;
    double number = 0;
    if (name && version && versionNumber(version, &number)) {
        // The limit itself counts as new: 5.5 takes the new template on every host, while 5.2
        // takes it only under the name tested here and the old one elsewhere.
        const double newFrom = sameText(name, u"Pellam") ? 5.0 : 5.5;
        result = number < newFrom ? kEditorOld : kEditorNew;
    }
    // Released after the comparison, since the texts come from info; the result points to a
    // constant of this file and stays valid.
    info->release();
    return result;
}

CustomPanePluginEditController::CustomPanePluginEditController(FUnknown* hostContext, CustomPaneQpnPlugin* plugin)
    : context_(hostContext), plugin_(plugin) {
    if (context_) context_->addRef();
}

CustomPanePluginEditController::~CustomPanePluginEditController() {
    if (media_) media_->release();
    if (context_) context_->release();
}

// Returns a counted pointer the caller must release, or null when the context, IHostServices or
// the service is missing. The IHostServices reference is needed for the lookup only.
template <class T>
T* CustomPanePluginEditController::hostService() {
    void* services = nullptr;
    if (!context_ || context_->queryInterface(IHostServices::iid, &services) != kResultOk || !services) return nullptr;
    void* out = nullptr;
    static_cast<IHostServices*>(services)->getService(T::iid, &out);
    static_cast<IHostServices*>(services)->release();
    return static_cast<T*>(out);
}

void CustomPanePluginEditController::takeCurrent(IMediaItem* item) {
    // Copied before the old item is released, so `item` may be the current item itself. The copy's
    // reference passes to the plug-in.
    IMediaItem* copy = nullptr;
    if (item) item->copyItem(&copy);
    if (plugin_->currentItem_) plugin_->currentItem_->release();
    plugin_->currentItem_ = copy;
}

tresult XH_COMCALL CustomPanePluginEditController::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    // FUnknown goes through the IPlugController base: the class has several interface bases, and
    // the identity pointer must be the same on each request.
    if (asked == FUnknown::iid || asked == IPlugController::iid) *obj = static_cast<IPlugController*>(this);
    else if (asked == IViewBuilder::iid) *obj = static_cast<IViewBuilder*>(this);
    // The media client faces go to the media service directly.
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL CustomPanePluginEditController::addRef() {
    return uint32(++refs_);
}

uint32 XH_COMCALL CustomPanePluginEditController::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

tresult XH_COMCALL CustomPanePluginEditController::getParameter(const char8*, FUnknown** parameter) {
    if (parameter) *parameter = nullptr;
    return kResultFalse;
}

tresult XH_COMCALL CustomPanePluginEditController::createView(const char8* name, int32 reserved, FUnknown** view) {
    if (!name || !view) return kResultFalse;
    if (std::strcmp(name, "editor") == 0) {
        if (!plugin_ || !plugin_->controller()) return kResultFalse;
        IPlugView* editor = plugin_->controller()->createView("editor");
        *view = editor;
        return editor ? kResultOk : kResultFalse;
    }
    if (std::strcmp(name, "presets") != 0) return kResultFalse;
    // The browser is set up on the first request only.
    if (!media_ && (media_ = hostService<IMediaService>())) {
        media_->setCreateClient(this);
        media_->setSelectClient(this);
        if (plugin_ && plugin_->vendor && plugin_->name) {
            const std::string vendor = plugin_->vendor, plugin = plugin_->name;
            // Vendor V and plug-in P give "Presets/QPN Presets/V/P". The text is widened char by
            // char below, which holds for 7-bit names.
            const std::string folder = "Presets/QPN Presets/" + vendor + "/" + plugin;
            media_->setPresetFolder(std::u16string(folder.begin(), folder.end()).c_str());
            media_->setSettingsKey(("DarvelHardwarePane" + vendor + "/" + plugin).c_str());
        }
    }
    return media_ ? media_->createView(name, reserved, view) : kResultFalse;
}

IMediaItem* XH_COMCALL CustomPanePluginEditController::currentItem() {
    if (!plugin_ || !plugin_->currentItem_) return nullptr;
    void* services = nullptr;
    if (!context_ || context_->queryInterface(IHostServices::iid, &services) != kResultOk || !services) return nullptr;
    static_cast<IHostServices*>(services)->release();
    IMediaItem* copy = nullptr;
    // The cast relies on currentItem_ holding an IMediaItem, which is what takeCurrent stores
    // there. The caller gets its own copy to release.
    static_cast<IMediaItem*>(plugin_->currentItem_)->copyItem(&copy);
    return copy;
}

TBool XH_COMCALL CustomPanePluginEditController::beginBrowse() {
    if (!plugin_) return false;
    // The old snapshot goes first, so a failure below leaves none and cancelBrowse then returns
    // false.
    if (plugin_->snapshotStream_) plugin_->snapshotStream_->release();
    if (plugin_->snapshotItem_) plugin_->snapshotItem_->release();
    plugin_->snapshotStream_ = plugin_->snapshotItem_ = nullptr;
    auto* streams = hostService<IMemoryStreamFactory>();
    FUnknown* stream = nullptr;
    if (streams) streams->createStream(&stream), streams->release();
    void* s = nullptr;
    // The snapshot is written under the processor class id, and cancelBrowse must read it with the
    // same one; transferPreset uses controllerClassId_ instead.
    const bool saved = stream && stream->queryInterface(IBStream::iid, &s) == kResultOk &&
                       Qpn::PresetFile::writePresetFile(static_cast<IBStream*>(s), plugin_->processorClassId_,
                                                        plugin_->component(), plugin_->controller());
    if (s) static_cast<IBStream*>(s)->release();
    if (!saved) {
        if (stream) stream->release();
        return false;
    }
    // The creation reference moves into the plug-in. Without a current item snapshotItem_ stays
    // null, and a successful cancel then clears the current item again.
    plugin_->snapshotStream_ = stream;
    if (plugin_->currentItem_) {
        IMediaItem* copy = nullptr;
        static_cast<IMediaItem*>(plugin_->currentItem_)->copyItem(&copy);
        plugin_->snapshotItem_ = copy;
    }
    return true;
}

TBool XH_COMCALL CustomPanePluginEditController::cancelBrowse() {
    if (!plugin_ || !plugin_->snapshotStream_) return false;
    void* s = nullptr;
    if (plugin_->snapshotStream_->queryInterface(IBStream::iid, &s) != kResultOk || !s) return false;
    auto* stream = static_cast<IBStream*>(s);
    // Writing, or an earlier cancel, left the position behind the data. The snapshot is kept, so
    // cancelling can be repeated.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    const bool loaded = Qpn::PresetFile::readPresetFile(stream, plugin_->processorClassId_, plugin_->component(),
                                                       plugin_->controller());
    stream->release();
    if (loaded) takeCurrent(static_cast<IMediaItem*>(plugin_->snapshotItem_));
    return loaded;
}

TBool XH_COMCALL CustomPanePluginEditController::selectItem(IMediaItem* item) {
    // transferPreset uses plugin_ and the item unchecked, so its callers test both.
    if (!plugin_ || !item) return false;
    return transferPreset(item, false);
}

TBool XH_COMCALL CustomPanePluginEditController::createItem(IMediaItem* item, IMediaItemAttributes* attributes) {
    // The variant borrows the text. The unique_ptr temporary lives to the end of the full
    // statement, so it covers the setAttribute call it is passed to.
    auto text = [](const char8* value) {
        auto* v = new Kestrafin::FVariant;
        v->type = Kestrafin::FVariant::kString8;
        v->string8 = const_cast<char8*>(value);  // not owned
        return std::unique_ptr<Kestrafin::FVariant>(v);
    };
    if (attributes) attributes->setAttribute("Fx|Darvel|OnlyRT|External|DSPBased", *text(nullptr), 2);
    if (!plugin_ || !item) return false;
    if (attributes) {
        attributes->setAttribute("PlugInName", *text(plugin_->name), 2);
        attributes->setAttribute("PlugInVendor", *text(plugin_->vendor), 2);
    }
    return transferPreset(item, true);
}

bool CustomPanePluginEditController::transferPreset(IMediaItem* item, bool write) {
    auto* streams = hostService<IMediaStreamService>();
    if (!streams) return false;
    IBStream* stream = nullptr;
    bool done = false;
    const tresult opened = write ? streams->openWrite(item, 2, &stream) : streams->openRead(item, 1, &stream);
    if (opened == kResultOk && stream) {
        done = write ? Qpn::PresetFile::writePresetFile(stream, plugin_->controllerClassId_, plugin_->component(),
                                                        plugin_->controller())
                     : Qpn::PresetFile::readPresetFile(stream, plugin_->controllerClassId_, plugin_->component(),
                                                       plugin_->controller());
        if (done) takeCurrent(item);
        // The stream goes back to the service that opened it, whether or not the transfer worked;
        // a failed open has nothing to close.
        streams->closeStream(stream);
    }
    streams->release();
    return done;
}

// The host's window keeps its own reference to the controller.
IWindow* CustomPaneQpnPlugin::createEditorWindow(IWindowFactory* windowFactory) {
    if (!windowFactory) return nullptr;
    const char8* templateName = editorTemplateName(context_);
    if (!templateName) return nullptr;
    // Starts with one reference, dropped below. If createWindow failed, that release deletes the
    // controller; otherwise the window's reference keeps it.
    auto* controller = new CustomPanePluginEditController(context_, this);
    IWindow* window = nullptr;
    if (windowFactory->createWindow(templateName, static_cast<IPlugController*>(controller), &window) != kResultOk)
        window = nullptr;
    controller->release();
    return window;
}

}  // namespace Kestrafin::Xhln4
