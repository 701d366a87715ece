/*
 * Gives the host one controller per channel pane and hands its questions, with the pane index, to
 * the pane manager. The constructor enters the object in the process-wide live list and then has
 * the manager fill the container; the destructor undoes both, leaving the list first.
 * forgetManager and fromObject walk that same list under gLiveLock. Once the manager is forgotten,
 * parameter look-ups still answer from the container, while changes, features and views return
 * kResultFalse.
 */
#include "pane_controller.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

// Live pane controllers, so that a holder's controller can be told apart from another
// extension's.
std::mutex gLiveLock;
std::vector<ZCustomPaneController*> gLive;

}  // namespace

ZCustomPaneController::ZCustomPaneController(IObjectFactory* factory, ZCustomPaneManager* manager, int32 pane)
    : manager_(manager), pane_(pane), parameters_(factory, static_cast<IPlugController*>(this)) {
    {
        std::lock_guard guard(gLiveLock);
        gLive.push_back(this);
    }
    // Called after the guard's block has ended: gLiveLock is not recursive, so a manager calling
    // fromObject from here would deadlock if it were still held.
    if (manager_) manager_->createCustomPaneParameters(&parameters_, pane_);
}

ZCustomPaneController::~ZCustomPaneController() {
    ZCustomPaneManager* manager;
    {
        std::lock_guard guard(gLiveLock);
        gLive.erase(std::remove(gLive.begin(), gLive.end(), this), gLive.end());
        // Copied under the lock because forgetManager clears manager_ under it; the call below
        // then uses one consistent value.
        manager = manager_;
    }
    // The manager must not keep a container that goes with this controller.
    if (manager) manager->paneContainerGone(&parameters_, pane_);
}

void ZCustomPaneController::forgetManager(ZCustomPaneManager* manager) {
    std::lock_guard guard(gLiveLock);
    for (ZCustomPaneController* c : gLive)
        if (c->manager_ == manager) c->manager_ = nullptr;
}

ZCustomPaneController* ZCustomPaneController::fromObject(FUnknown* object) {
    if (!object) return nullptr;
    std::lock_guard guard(gLiveLock);
    // Compares addresses and never dereferences the object, so another extension's controller can
    // be passed. No reference is added for the caller.
    for (ZCustomPaneController* c : gLive)
        if (object == static_cast<IPlugController*>(c)) return c;
    return nullptr;
}

tresult XH_COMCALL ZCustomPaneController::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // FUnknown is answered through the IPlugController base, one of three bases that could supply
    // it. fromObject compares against that same pointer, so the two must stay in step.
    if (isIid(iid, FUnknown::iid) || isIid(iid, IPlugController::iid)) *obj = static_cast<IPlugController*>(this);
    else if (isIid(iid, IPlugController2::iid)) *obj = static_cast<IPlugController2*>(this);
    else if (isIid(iid, IViewBuilder::iid)) *obj = static_cast<IViewBuilder*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL ZCustomPaneController::addRef() {
    return uint32(++refs_);
}

uint32 XH_COMCALL ZCustomPaneController::release() {
    // The count is kept in a local because refs_ is gone after the delete.
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

// Unlike the set-up controller, a name without an entry clears `parameter`.
tresult XH_COMCALL ZCustomPaneController::getParameter(const char8* name, FUnknown** parameter) {
    if (!parameter) return kResultFalse;
    FUnknown* found = nullptr;
    if (!parameters_.findByName(name, &found)) {
        *parameter = nullptr;
        return kResultFalse;
    }
    *parameter = found;
    return found ? kResultOk : kResultFalse;
}

tresult XH_COMCALL ZCustomPaneController::parameterChanged(FUnknown* parameter, int32 id) {
    return manager_ && manager_->customPaneParameterChanged(parameter, id, pane_) ? kResultOk : kResultFalse;
}

tresult XH_COMCALL ZCustomPaneController::queryFeature(const char8* name) {
    return manager_ && manager_->hasCustomPaneFeature(name, pane_) ? kResultOk : kResultFalse;
}

tresult XH_COMCALL ZCustomPaneController::createView(const char8* name, int32, FUnknown** view) {
    if (!name || !manager_) return kResultFalse;
    // Both names lead to the same style request and differ only in this number; an unknown name
    // returns before the manager is asked, leaving view untouched.
    int32 inChannelSettingWindow;
    if (std::strcmp(name, "HardwareCustomPane") == 0) inChannelSettingWindow = 0;
    else if (std::strcmp(name, "HardwareCustomPaneInChanSettingWindow") == 0) inChannelSettingWindow = 1;
    else return kResultFalse;
    return manager_->getCustomPaneStyle(view, static_cast<IPlugController*>(this), inChannelSettingWindow)
               ? kResultOk
               : kResultFalse;
}

}  // namespace Kestrafin::Xhln4
