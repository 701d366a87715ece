// Loading a plug-in module through its exports (InitDll, GetPluginFactory, ExitDll) and
// setting up one plug-in from it as a host does: processor and controller created by class
// id, initialised with the host application, connected to each other.
#pragma once

#include <string>

#include "interfaces/iaudioprocessor.h"
#include "interfaces/icomponent.h"
#include "interfaces/ieditcontroller.h"
#include "interfaces/imessage.h"
#include "interfaces/ipluginbase.h"
#include "qpn3host/hostobjects.h"

namespace qpn3host {

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule() { unload(); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the file, calls InitDll and takes the factory. False with a reason otherwise
    // (nothing stays loaded).
    bool load(const std::u16string& path, std::string* error = nullptr);
    // Releases the factory, calls ExitDll and frees the module.
    void unload();

    IPluginFactory* factory() const { return pluginFactory; }
    bool isLoaded() const { return module != nullptr; }
    // What ExitDll answered at the last unload.
    bool exitResult() const { return lastExit; }
    // Calls the module's factory export again (each call adds a reference).
    IPluginFactory* callGetFactory() const;

private:
    void* module = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    GetFactoryProc getFactory = nullptr;
    ExitModuleProc exitModule = nullptr;
    bool lastExit = false;
};

// One plug-in: the processor of a class and the controller it names.
class PluginInstance {
public:
    PluginInstance(IPluginFactory* factory, const FUID& processorClass, FUnknown* hostContext);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Both halves exist, are initialised and connected.
    bool isValid() const { return component && controller; }
    IComponent* getComponent() const { return component; }
    IAudioProcessor* getProcessor() const { return processor; }
    IEditController* getController() const { return controller; }
    IConnectionPoint* componentConnection() const { return componentCP; }
    IConnectionPoint* controllerConnection() const { return controllerCP; }
    // Disconnects and terminates both halves (also done by the destructor).
    void close();

private:
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentCP;
    IPtr<IConnectionPoint> controllerCP;
    bool connected = false;
};

}  // namespace qpn3host
