/*
 * Builds a hosted plug-in's two halves, joins them and takes them apart again. load fills the two
 * Holders, gives the controller a Handler, connects both sides and copies the component's state
 * across. From then on performEdit queues edits under the Handler's lock, and onIdle passes them
 * to the processor and returns its output values to the controller. The destructor unwinds in a
 * fixed order: the Handler lets go of its owner first, the Holders dispose the objects last.
 */
#include "custom_pane_plugin.h"

#include "extbase/query.h"
#include "interfaces/ibstream.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

constexpr int32 kMaxBlock = 64;
constexpr double kDefaultRate = 48000.0;

template <class T>
void releaseHosted(T*& p) {
    if (p) p->release();
    p = nullptr;
}

}  // namespace

Qpn::ProcessSetup hostedProcessSetup(double sampleRate) {
    return {Qpn::kOffline, Qpn::kSample32, kMaxBlock, sampleRate};
}

// --- Holders ------------------------------------------------------------------------------

template <class T>
bool CustomPaneQpnPlugin::Holder<T>::create(FUnknown* context, const FUID& cid) {
    if (!creator) {
        IHostServices* services = query<IHostServices>(context);
        if (!services) return false;
        void* c = nullptr;
        if (services->getService(IClassCreator::iid, &c) == kResultOk) creator = static_cast<IClassCreator*>(c);
        services->release();
        if (!creator) return false;
    }
    char8 text[33] = {};
    cid.toString(text);
    FUnknown* made = creator->createObject("UID", text);
    if (!made) return false;
    object = query<T>(made);
    if (object) {
        made->release();  // the interface holds the one reference now
        if (object->initialize(context) == kResultOk) return true;
        object = nullptr;  // its reference goes back with the object
    }
    // Reached with one reference left in both cases: createObject's when the interface is missing,
    // the query's when initialize failed. The object is disposed without terminate, since it did
    // not come up.
    creator->disposeObject(made);
    return false;
}

template <class T>
void CustomPaneQpnPlugin::Holder<T>::release() {
    if (object) {
        object->terminate();
        creator->disposeObject(object);
        object = nullptr;
    }
    // The creator goes last because it has to dispose the object first.
    releaseHosted(creator);
}

// --- Instance -----------------------------------------------------------------------------

CustomPaneQpnPlugin::CustomPaneQpnPlugin() = default;

tresult XH_COMCALL CustomPaneQpnPlugin::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUID::fromTUID(iid) == FUnknown::iid) {
        *obj = static_cast<FUnknown*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 XH_COMCALL CustomPaneQpnPlugin::addRef() {
    return uint32(++refs_);
}

uint32 XH_COMCALL CustomPaneQpnPlugin::release() {
    // The count is copied because refs_ is gone once delete has run.
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

// Works in dependency order: context, component, processor, controller with its handler,
// connections, then state. When it returns false the context has already been replaced; the
// destructor releases it.
bool CustomPaneQpnPlugin::load(const FUID& processorClassId, const FUID& controllerClassId, FUnknown* hostContext) {
    // Added before the old context is released, so passing the same context again cannot drop its
    // last reference.
    if (hostContext) hostContext->addRef();
    releaseHosted(context_);
    context_ = hostContext;
    if (component_.object || !component_.create(context_, processorClassId)) return false;
    processorClassId_ = processorClassId;
    controllerClassId_ = controllerClassId;

    Qpn::IComponent* component = component_.object;
    component->setActive(true);
    processor_ = query<Qpn::IAudioProcessor>(component);
    if (processor_) {
        Qpn::ProcessSetup setup = hostedProcessSetup(kDefaultRate);
        processor_->setupProcessing(&setup);
        processor_->setProcessing(false);
    }

    // The controller the component names, not the one passed in.
    TUID named = {};
    // A component that names no controller, or one that cannot be made, leaves controller_.object
    // null; load still succeeds and the later controller steps are skipped.
    if (component->getControllerClassId(named) == kResultOk) {
        controller_.create(context_, FUID::fromTUID(named));
        if (Qpn::IEditController* controller = controller_.object) {
            // The constructor registers for idle calls through hostContext(), so context_ must be
            // set by now. The first reference is dropped below, which leaves handler_ a borrowed
            // pointer.
            auto* handler = new Handler(this);
            controller->setComponentHandler(handler);
            handler_ = handler;
            handler->release();  // the controller keeps it
            componentConnection_ = query<Qpn::IConnectionPoint>(component);
            controllerConnection_ = query<Qpn::IConnectionPoint>(controller);
            if (componentConnection_ && controllerConnection_) {
                componentConnection_->connect(controllerConnection_);
                controllerConnection_->connect(componentConnection_);
            }
        }
    }

    // The component's state reaches the controller through a host memory stream.
    if (Qpn::IEditController* controller = controller_.object)
        if (IHostServices* services = query<IHostServices>(context_)) {
            void* factory = nullptr;
            if (services->getService(IMemoryStreamFactory::iid, &factory) == kResultOk && factory) {
                FUnknown* stream = nullptr;
                static_cast<IMemoryStreamFactory*>(factory)->createStream(&stream);
                if (IBStream* s = query<IBStream>(stream)) {
                    if (component->getState(s) == kResultOk) {
                        // Writing the state leaves the position behind the data, so without the
                        // rewind the controller would read from the end.
                        s->seek(0, IBStream::kIBSeekSet, nullptr);
                        controller->setComponentState(s);
                    }
                    s->release();
                }
                releaseHosted(stream);
                static_cast<IMemoryStreamFactory*>(factory)->release();
            }
            services->release();
        }
    return true;
}

CustomPaneQpnPlugin::~CustomPaneQpnPlugin() {
    if (handler_) {
        // This reference keeps the handler alive while setComponentHandler(nullptr) below lets the
        // controller drop its own; it is given back right after that call.
        handler_->addRef();
        // Done first: the detach takes the handler's lock, so a running idle pass finishes and a
        // later one finds no owner before the processor and controller are taken down.
        handler_->detachOwner();
    }
    if (componentConnection_ && controllerConnection_) {
        componentConnection_->disconnect(controllerConnection_);
        controllerConnection_->disconnect(componentConnection_);
    }
    releaseHosted(componentConnection_);
    releaseHosted(controllerConnection_);
    if (controller_.object) controller_.object->setComponentHandler(nullptr);
    if (handler_) handler_->release();
    handler_ = nullptr;
    if (processor_) processor_->setProcessing(false);
    if (component_.object) component_.object->setActive(false);
    // The extra interface references are dropped before the Holders dispose the objects behind
    // them.
    releaseHosted(processor_);
    releaseHosted(context_);
    releaseHosted(currentItem_);
    releaseHosted(snapshotStream_);
    releaseHosted(snapshotItem_);
    controller_.release();
    component_.release();
}

// --- Handler ------------------------------------------------------------------------------

CustomPaneQpnPlugin::Handler::Handler(CustomPaneQpnPlugin* owner) : owner_(owner) {
    // Filled once and reused by each idle pass. The pointers refer to members of this object, and
    // 0 samples make the process call a pure exchange of parameter changes.
    data_.processMode = Qpn::kOffline;
    data_.symbolicSampleSize = Qpn::kSample32;
    data_.numSamples = 0;
    data_.inputParameterChanges = &inputChanges_;
    data_.outputParameterChanges = &outputChanges_;
    data_.processContext = &context_;
    context_.sampleRate = kDefaultRate;
    if (IHostServices* services = query<IHostServices>(owner_->hostContext())) {
        void* idle = nullptr;
        if (services->getService(IIdleManager::iid, &idle) == kResultOk && idle) {
            registered_ = static_cast<IIdleManager*>(idle)->addIdleHandler(this) == kResultOk;
            static_cast<IIdleManager*>(idle)->release();
        }
        services->release();
    }
}

CustomPaneQpnPlugin::Handler::~Handler() {
    unregister();
}

void CustomPaneQpnPlugin::Handler::unregister() {
    // The host context is reached through the owner, so removal must come before owner_ is
    // cleared. Clearing registered_ makes a second call, such as the one from the destructor, do
    // nothing.
    if (!registered_ || !owner_) return;
    registered_ = false;
    if (IHostServices* services = query<IHostServices>(owner_->hostContext())) {
        void* idle = nullptr;
        if (services->getService(IIdleManager::iid, &idle) == kResultOk && idle) {
            static_cast<IIdleManager*>(idle)->removeIdleHandler(this);
            static_cast<IIdleManager*>(idle)->release();
        }
        services->release();
    }
}

void CustomPaneQpnPlugin::Handler::detachOwner() {
    // Called before the lock is taken, so the host is not entered while holding the mutex that
    // onIdle needs.
    unregister();
    std::lock_guard guard(lock_);
    owner_ = nullptr;
}

tresult XH_COMCALL CustomPaneQpnPlugin::Handler::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == FUnknown::iid || asked == Qpn::IComponentHandler::iid) {
        *obj = static_cast<Qpn::IComponentHandler*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 XH_COMCALL CustomPaneQpnPlugin::Handler::addRef() {
    return uint32(++refs_);
}

uint32 XH_COMCALL CustomPaneQpnPlugin::Handler::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

// All points sit at offset 0: a later edit before the next idle pass replaces the earlier.
tresult XH_COMCALL CustomPaneQpnPlugin::Handler::performEdit(Qpn::ParamID id, Qpn::ParamValue value) {
    std::lock_guard guard(lock_);
    if (!owner_ || (!owner_->processor() && !owner_->controller())) return kResultOk;
    int32 index = 0;
    // index receives the queue's place and then the point's; neither is used. Edits of 0.2 and 0.7
    // to one id between two passes reach the processor as 0.7 alone.
    if (Qpn::IParamValueQueue* queue = inputChanges_.addParameterData(id, &index)) queue->addPoint(0, value, &index);
    return kResultOk;
}

void XH_COMCALL CustomPaneQpnPlugin::Handler::onIdle() {
    // The lock covers process and the controller calls and is not recursive, so code run from here
    // must not come back into performEdit or lastOutputs on this thread.
    std::lock_guard guard(lock_);
    passed_.clear();
    if (!owner_) return;
    if (Qpn::IAudioProcessor* processor = owner_->processor()) processor->process(&data_);
    if (Qpn::IEditController* controller = owner_->controller()) {
        for (int32 i = 0; i < outputChanges_.getParameterCount(); ++i) {
            Qpn::IParamValueQueue* queue = outputChanges_.getParameterData(i);
            if (!queue) continue;
            Qpn::ParamValue last = 0.0;
            int32 offset = 0;
            // The last point wins: values 0.3, 0.8, 0.5 give the controller 0.5. A queue without
            // points gives 0.0.
            for (int32 p = 0; p < queue->getPointCount(); ++p) queue->getPoint(p, &offset, &last);
            controller->setParamNormalized(queue->getParameterId(), last);
            passed_.emplace_back(queue->getParameterId(), last);
        }
    }
    // Both lists start empty on the next pass, so an edit is sent once and an output value is not
    // repeated. Without a processor the queued edits are dropped here.
    inputChanges_.clearQueues();
    outputChanges_.clearQueues();
}

std::vector<std::pair<Qpn::ParamID, Qpn::ParamValue>> CustomPaneQpnPlugin::Handler::lastOutputs() {
    std::lock_guard guard(lock_);
    return passed_;
}

}  // namespace Kestrafin::Xhln4
