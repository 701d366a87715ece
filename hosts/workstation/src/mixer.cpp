/*
 * Answers interface queries for the mixer objects and manages the controller behind a channel's
 * custom pane. Clients reach the child list through the console, and the input bus and controller
 * through a channel; each of these comes back with a reference that the caller must release. A
 * channel holds at most one controller, which setController replaces and removeController or the
 * destructor drops.
 */
#include "mixer.h"

namespace xh::wshost {

namespace {

// The caller picks the face with static_cast, because a void pointer loses the type and a
// channel's two interfaces lie at different addresses.
template <class Interface, class Object>
tresult Answer(Object* self, Interface* face, void** obj) {
    *obj = face;
    self->countUp();
    return 0;
}

tresult NoInterface(void** obj) {
    *obj = nullptr;
    return Kestrafin::kNoInterface;
}

}  // namespace

tresult HostInputBus::queryInterface(const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, IInputBus::iid)) return Answer(this, static_cast<IInputBus*>(this), obj);
    return NoInterface(obj);
}

HostChannel::~HostChannel() {
    Clear();
    if (bus_) bus_->release();
}

void HostChannel::Clear() {
    if (controller_) controller_->release();
    controller_ = nullptr;
}

tresult HostChannel::queryInterface(const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, IMixerChannel::iid))
        return Answer(this, static_cast<IMixerChannel*>(this), obj);
    // The class always implements this interface but admits to it only when holder_ is set; other
    // channels answer kNoInterface.
    if (holder_ && IsIid(iid, ICustomPaneHolder::iid)) return Answer(this, static_cast<ICustomPaneHolder*>(this), obj);
    return NoInterface(obj);
}

tresult HostChannel::getInputBus(IInputBus** bus) {
    if (!bus) return Kestrafin::kInvalidArgument;
    *bus = bus_;
    if (!bus_) return Kestrafin::kResultFalse;
    bus_->addRef();
    return 0;
}

tresult HostChannel::getController(FUnknown** controller) {
    if (!controller) return Kestrafin::kInvalidArgument;
    *controller = controller_;
    if (!controller_) return Kestrafin::kResultFalse;
    controller_->addRef();
    return 0;
}

tresult HostChannel::setController(FUnknown* controller) {
    if (!controller) return Kestrafin::kInvalidArgument;
    // Counted before Clear: if the same controller is set again, Clear could otherwise drop its
    // last reference.
    controller->addRef();
    Clear();
    controller_ = controller;
    // The host shows the pane at once: it asks the controller for the pane's view.
    IViewBuilder* builder = nullptr;
    controller->queryInterface(IViewBuilder::iid, reinterpret_cast<void**>(&builder));
    FUnknown* view = nullptr;
    // The view is requested but not kept, so it is released at once. A controller without
    // IViewBuilder is still accepted; the result only reaches the log.
    const tresult r = builder ? builder->createView("HardwareCustomPane", 0, &view) : Kestrafin::kNoInterface;
    if (view) view->release();
    if (builder) builder->release();
    log_("channel " + Narrow(name_.c_str()) + ": pane set, view -> " + std::to_string(r));
    return 0;
}

tresult HostChannel::removeController() {
    if (!controller_) return Kestrafin::kResultFalse;
    Clear();
    log_("channel " + Narrow(name_.c_str()) + ": pane removed");
    return 0;
}

tresult HostChildList::queryInterface(const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, IChildList::iid)) return Answer(this, static_cast<IChildList*>(this), obj);
    return NoInterface(obj);
}

tresult HostMixerConsole::queryInterface(const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, IMixerConsole::iid))
        return Answer(this, static_cast<IMixerConsole*>(this), obj);
    return NoInterface(obj);
}

tresult HostMixerConsole::getChildList(const char8* name, IChildList** list) {
    if (!list) return Kestrafin::kInvalidArgument;
    *list = nullptr;
    if (!name || std::string_view(name) != "Channels") return Kestrafin::kResultFalse;
    // This reference is the caller's; the console keeps its own.
    channels_->addRef();
    *list = channels_;
    return 0;
}

}  // namespace xh::wshost
