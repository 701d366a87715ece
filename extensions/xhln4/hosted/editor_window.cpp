#include "editor_window.h"

#include <cstring>

#include "interfaces/iplugview.h"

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
    if (!last) return true;
    if (last == text) return false;
    const char16* p = last;
    while (*p == u' ') ++p;
    double whole = 0, fraction = 0, scale = 1;
    for (; *p >= u'0' && *p <= u'9'; ++p) whole = whole * 10 + (*p - u'0');
    if (*p == u'.' || *p == u',')
        for (++p; *p >= u'0' && *p <= u'9'; ++p) fraction += (*p - u'0') * (scale /= 10);
    *number = whole + fraction;
    return true;
}

bool sameText(const char16* a, const char16* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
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
        const double newFrom = sameText(name, u"Pellam") ? 5.0 : 5.5;
        result = number < newFrom ? kEditorOld : kEditorNew;
    }
    info->release();
    return result;
}

CustomPanePluginEditController::CustomPanePluginEditController(FUnknown* hostContext, CustomPaneQpnPlugin* plugin)
    : context_(hostContext), plugin_(plugin) {
    if (context_) context_->addRef();
}

CustomPanePluginEditController::~CustomPanePluginEditController() {
    if (context_) context_->release();
}

tresult XH_COMCALL CustomPanePluginEditController::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == FUnknown::iid || asked == IPlugController::iid) *obj = static_cast<IPlugController*>(this);
    else if (asked == IViewBuilder::iid) *obj = static_cast<IViewBuilder*>(this);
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

tresult XH_COMCALL CustomPanePluginEditController::createView(const char8* name, int32, FUnknown** view) {
    if (!name || !view || std::strcmp(name, "editor") != 0 || !plugin_ || !plugin_->controller()) return kResultFalse;
    IPlugView* editor = plugin_->controller()->createView("editor");
    *view = editor;
    return editor ? kResultOk : kResultFalse;
}

// The host's window keeps its own reference to the controller.
IWindow* CustomPaneQpnPlugin::createEditorWindow(IWindowFactory* windowFactory) {
    if (!windowFactory) return nullptr;
    const char8* templateName = editorTemplateName(context_);
    if (!templateName) return nullptr;
    auto* controller = new CustomPanePluginEditController(context_, this);
    IWindow* window = nullptr;
    if (windowFactory->createWindow(templateName, static_cast<IPlugController*>(controller), &window) != kResultOk)
        window = nullptr;
    controller->release();
    return window;
}

}  // namespace Kestrafin::Xhln4
