/*
 * Loads a plug-in module, lists the classes its factory offers, and runs one processor and
 * controller pair created from that factory. A loaded module supplies the factory, from which the
 * instance creates the component first and then the controller that the component names. State
 * travels between the two, and to and from the caller, as bytes in memory streams. Teardown
 * mirrors setup: processing stops, the connection is cut, both objects are terminated, and the
 * module is freed only after its factory is released and its exit function has run.
 */
#include "qpn3host/pluginmodule.h"

#include <cstring>

#include "qpn3host/memorystream.h"
#include "xhplat/process.h"

namespace qpn3host {

namespace {
void fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
}
}  // namespace

bool PluginModule::load(const std::u16string& path, std::string* error) {
    // The previous module goes first, so a failed load leaves nothing loaded rather than the old
    // module.
    unload();
    uint32_t code = 0;
    void* handle = xhplat::ModuleLoad(path, &code);
    if (!handle) {
        fail(error, "cannot load " + toUtf8(path.c_str()) + " (error " + std::to_string(code) + ")");
        return false;
    }
    auto init = reinterpret_cast<InitModuleProc>(xhplat::ModuleSymbol(handle, kInitModuleProcName));
    auto exit = reinterpret_cast<ExitModuleProc>(xhplat::ModuleSymbol(handle, kExitModuleProcName));
    auto get = reinterpret_cast<GetFactoryProc>(xhplat::ModuleSymbol(handle, kGetFactoryProcName));
    // The exit function is not called here because init has not run yet; the later null-factory
    // path must call it before freeing.
    if (!init || !exit || !get) {
        fail(error, "module lacks InitDll, ExitDll or GetPluginFactory");
        xhplat::ModuleFree(handle);
        return false;
    }
    if (!init()) {
        fail(error, "InitDll failed");
        xhplat::ModuleFree(handle);
        return false;
    }
    IPluginFactory* f = get();
    if (!f) {
        fail(error, "GetPluginFactory returned no factory");
        exit();
        xhplat::ModuleFree(handle);
        return false;
    }
    // Members are set only once every step has succeeded, so unload has nothing to undo after a
    // failed load.
    module = handle;
    pluginFactory = f;
    getFactory = get;
    exitModule = exit;
    return true;
}

IPluginFactory* PluginModule::callGetFactory() const {
    // Asks the module again instead of returning the stored pointer. The result is not recorded
    // here, so unload releases only the factory that load obtained.
    return getFactory ? getFactory() : nullptr;
}

void PluginModule::unload() {
    if (!module) return;
    // The factory's code lives in the module, so it must be released before the exit function runs
    // and the module is freed.
    if (pluginFactory) pluginFactory->release();
    pluginFactory = nullptr;
    lastExit = exitModule && exitModule();
    xhplat::ModuleFree(module);
    module = nullptr;
    getFactory = nullptr;
    exitModule = nullptr;
}

ModuleRecords readRecords(IPluginFactory* factory) {
    ModuleRecords records;
    if (!factory) return records;
    factory->getFactoryInfo(&records.factory);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        // One entry is added for each index, even when the class query fails, so a position in
        // classes equals the factory's class index.
        ModuleRecords::Class entry;
        if (factory2) {
            factory2->getClassInfo2(i, &entry.info);
        } else {
            // Without the second factory interface, the shorter record is copied over the start of
            // the longer one. This relies on both structures beginning with the same layout.
            PClassInfo first;
            if (factory->getClassInfo(i, &first) == kResultOk)
                std::memcpy(static_cast<void*>(&entry.info), &first, sizeof first);
        }
        if (factory3) entry.hasUnicode = factory3->getClassInfoUnicode(i, &entry.unicode) == kResultOk;
        records.classes.push_back(entry);
    }
    return records;
}

PluginInstance::PluginInstance(IPluginFactory* factory, const FUID& processorClass, FUnknown* hostContext,
                               IComponentHandler* handler) {
    // A constructor has no result to return, so each failure leaves the component and controller
    // null.
    if (!factory) return;
    IComponent* c = nullptr;
    if (factory->createInstance(processorClass, IComponent::iid, reinterpret_cast<void**>(&c)) != kResultOk || !c)
        return;
    component = owned(c);
    if (component->initialize(hostContext) != kResultOk) {
        // Dropped here rather than through close, which would call terminate on a component that
        // never initialized.
        component = nullptr;
        return;
    }
    processor = FUnknownPtr<IAudioProcessor>(component);

    TUID controllerClass{};
    IEditController* e = nullptr;
    if (component->getControllerClassId(controllerClass) != kResultOk ||
        factory->createInstance(controllerClass, IEditController::iid, reinterpret_cast<void**>(&e)) != kResultOk ||
        !e) {
        // The component is already initialized at this point, so close is needed to terminate it.
        close();
        return;
    }
    controller = owned(e);
    if (controller->initialize(hostContext) != kResultOk) {
        controller = nullptr;
        close();
        return;
    }
    componentCP = FUnknownPtr<IConnectionPoint>(component);
    controllerCP = FUnknownPtr<IConnectionPoint>(controller);
    // Messages need both ends, so the two are connected only if each offers a connection point;
    // connected records that close must undo it.
    if (componentCP && controllerCP) {
        componentCP->connect(controllerCP);
        controllerCP->connect(componentCP);
        connected = true;
    }
    auto* state = new MemoryStream;
    if (component->getState(state) == kResultOk) {
        // Writing left the position at the end; without the rewind the controller would read no
        // bytes.
        state->rewind();
        controller->setComponentState(state);
    }
    state->release();
    // Installed last, so the handler is not yet in place while the controller takes over the
    // component's initial state.
    if (handler) controller->setComponentHandler(handler);
}

tresult PluginInstance::startProcessing(int32 symbolicSampleSize, int32 maxSamplesPerBlock, double sampleRate,
                                        int32 processMode) {
    if (!processor) return kResultFalse;
    ProcessSetup setup{processMode, symbolicSampleSize, maxSamplesPerBlock, sampleRate};
    tresult result = processor->setupProcessing(&setup);
    if (result != kResultOk) return result;
    // Setup must come before activation, and activation before processing starts; stopProcessing
    // undoes the last two in reverse.
    result = component->setActive(true);
    if (result != kResultOk) return result;
    // Processors that keep no processing state answer kNotImplemented, which hosts accept.
    result = processor->setProcessing(true);
    processing = result == kResultOk || result == kNotImplemented;
    return processing ? kResultOk : result;
}

void PluginInstance::stopProcessing() {
    if (!processor || !processing) return;
    processor->setProcessing(false);
    component->setActive(false);
    processing = false;
}

// Runs one block, then passes the parameter changes the processor reported on to the controller.
// The returned result is the processor's alone; what the controller answers does not alter it.
tresult PluginInstance::process(ProcessData& data) {
    if (!processor) return kResultFalse;
    const tresult result = processor->process(&data);
    IParameterChanges* changes = data.outputParameterChanges;
    if (result != kResultOk || !changes || !controller) return result;
    for (int32 i = 0; i < changes->getParameterCount(); ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        const int32 points = queue ? queue->getPointCount() : 0;
        int32 offset = 0;
        ParamValue value = 0.;
        // Only the last point of a queue matters to the controller, as it holds the value at the
        // end of the block: with 3 points, index 2 is read. Missing or empty queues are skipped.
        if (points > 0 && queue->getPoint(points - 1, &offset, &value) == kResultOk)
            controller->setParamNormalized(queue->getParameterId(), value);
    }
    return result;
}

bool PluginInstance::saveState(std::vector<uint8>& processorState, std::vector<uint8>& controllerState) {
    if (!isValid()) return false;
    IPtr<MemoryStream> p = owned(new MemoryStream);
    IPtr<MemoryStream> c = owned(new MemoryStream);
    if (component->getState(p) != kResultOk) return false;
    const tresult controllerResult = controller->getState(c);
    if (controllerResult != kResultOk && controllerResult != kNotImplemented) return false;
    // Both vectors are assigned only after both queries have passed, so a failed save leaves the
    // caller's data untouched. A controller that answers kNotImplemented still counts as saved.
    processorState = p->bytes();
    controllerState = c->bytes();
    return true;
}

bool PluginInstance::loadState(const std::vector<uint8>& processorState, const std::vector<uint8>* controllerState) {
    if (!isValid()) return false;
    IPtr<MemoryStream> p = owned(new MemoryStream(processorState));
    if (component->setState(p) != kResultOk) return false;
    // The component has moved the first stream's position while reading, so the controller gets a
    // fresh stream over the same bytes.
    IPtr<MemoryStream> again = owned(new MemoryStream(processorState));
    if (controller->setComponentState(again) != kResultOk) return false;
    // Controller state is optional: a null pointer or an empty vector skips this step, which also
    // covers a controller that wrote nothing when saved.
    if (controllerState && !controllerState->empty()) {
        IPtr<MemoryStream> c = owned(new MemoryStream(*controllerState));
        const tresult r = controller->setState(c);
        if (r != kResultOk && r != kNotImplemented) return false;
    }
    return true;
}

PluginInstance::~PluginInstance() {
    close();
}

// Works on a partly built instance and may run twice, since each step checks its flag or pointer
// and clears it. The destructor therefore can call it after a failed constructor has already done
// so.
void PluginInstance::close() {
    stopProcessing();
    if (connected) {
        componentCP->disconnect(controllerCP);
        controllerCP->disconnect(componentCP);
        connected = false;
    }
    // The connection pointers refer to the same two objects, so they are dropped before those
    // objects are terminated.
    componentCP = nullptr;
    controllerCP = nullptr;
    if (controller) controller->terminate();
    controller = nullptr;
    processor = nullptr;
    if (component) component->terminate();
    component = nullptr;
}

}  // namespace qpn3host
