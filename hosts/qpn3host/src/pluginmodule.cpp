#include "qpn3host/pluginmodule.h"

#include "xhplat/process.h"

namespace qpn3host {

namespace {
void fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
}
}  // namespace

bool PluginModule::load(const std::u16string& path, std::string* error) {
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
    module = handle;
    pluginFactory = f;
    getFactory = get;
    exitModule = exit;
    return true;
}

IPluginFactory* PluginModule::callGetFactory() const {
    return getFactory ? getFactory() : nullptr;
}

void PluginModule::unload() {
    if (!module) return;
    if (pluginFactory) pluginFactory->release();
    pluginFactory = nullptr;
    lastExit = exitModule && exitModule();
    xhplat::ModuleFree(module);
    module = nullptr;
    getFactory = nullptr;
    exitModule = nullptr;
}

PluginInstance::PluginInstance(IPluginFactory* factory, const FUID& processorClass, FUnknown* hostContext) {
    if (!factory) return;
    IComponent* c = nullptr;
    if (factory->createInstance(processorClass, IComponent::iid, reinterpret_cast<void**>(&c)) != kResultOk || !c)
        return;
    component = owned(c);
    if (component->initialize(hostContext) != kResultOk) {
        component = nullptr;
        return;
    }
    processor = FUnknownPtr<IAudioProcessor>(component);

    TUID controllerClass{};
    IEditController* e = nullptr;
    if (component->getControllerClassId(controllerClass) != kResultOk ||
        factory->createInstance(controllerClass, IEditController::iid, reinterpret_cast<void**>(&e)) != kResultOk ||
        !e) {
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
    if (componentCP && controllerCP) {
        componentCP->connect(controllerCP);
        controllerCP->connect(componentCP);
        connected = true;
    }
}

PluginInstance::~PluginInstance() {
    close();
}

void PluginInstance::close() {
    if (connected) {
        componentCP->disconnect(controllerCP);
        controllerCP->disconnect(componentCP);
        connected = false;
    }
    componentCP = nullptr;
    controllerCP = nullptr;
    if (controller) controller->terminate();
    controller = nullptr;
    processor = nullptr;
    if (component) component->terminate();
    component = nullptr;
}

}  // namespace qpn3host
