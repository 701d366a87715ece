// Loading a plug-in module through its exports (InitDll, GetPluginFactory, ExitDll) and
// setting up one plug-in from it as a host does: processor and controller created by class
// id, initialised with the host application, connected to each other.
#pragma once

#include <string>
#include <vector>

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

// A module's factory records as a host reads them: the factory information, and for each
// class the 8-bit record (from getClassInfo2, or getClassInfo when the factory has only that)
// and the 16-bit one when the factory offers it.
struct ModuleRecords {
    PFactoryInfo factory;
    struct Class {
        PClassInfo2 info;
        PClassInfoW unicode;
        bool hasUnicode = false;
    };
    std::vector<Class> classes;
};
ModuleRecords readRecords(IPluginFactory* factory);

// One plug-in: the processor of a class and the controller it names.
class PluginInstance {
public:
    // Creates, initialises and connects both halves as hosts do; the controller then gets the
    // processor's state (setComponentState) and the handler, when one is given.
    PluginInstance(IPluginFactory* factory, const FUID& processorClass, FUnknown* hostContext,
                   IComponentHandler* handler = nullptr);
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

    // setupProcessing, setActive (true) and setProcessing (true, or kNotImplemented as hosts
    // accept it); the first refusal's result.
    tresult startProcessing(int32 symbolicSampleSize, int32 maxSamplesPerBlock, double sampleRate,
                            int32 processMode = kRealtime);
    void stopProcessing();
    // One block; then the last value of each output parameter change goes on to the
    // controller, as hosts pass them.
    tresult process(ProcessData& data);

    // Processor and controller states into bytes.
    bool saveState(std::vector<uint8>& processorState, std::vector<uint8>& controllerState);
    // The processor's state (then the controller's setComponentState with the same bytes) and,
    // when given, the controller's own; false at the first refusal.
    bool loadState(const std::vector<uint8>& processorState, const std::vector<uint8>* controllerState);

private:
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentCP;
    IPtr<IConnectionPoint> controllerCP;
    bool connected = false;
    bool processing = false;
};

}  // namespace qpn3host
