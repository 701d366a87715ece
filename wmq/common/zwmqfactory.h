// The framework factory: one per module, through which the adapters have the product create
// its effect, plug-in core, parameter storage and GUI editor. Every processor and controller
// adapter holds one reference from construction to destruction; the first Get creates the
// factory through the product's CreateWmqPluginFactory, the last Release deletes it.
//
// Hosts create and destroy adapters on their UI thread; the singleton and its count are not
// locked.
#pragma once

#include <cstdint>

class ZEffect;
class ZEffectWrapper;
class ZEditorWrapper;
class ZGuiEditor;
class ZPluginCore;
class ZParameterStorageBase;

class ZWmqFactory {
public:
    ZWmqFactory() = default;
    ZWmqFactory(const ZWmqFactory&) = delete;
    ZWmqFactory& operator=(const ZWmqFactory&) = delete;

    // Reports when the singleton is another object, then clears the singleton.
    virtual ~ZWmqFactory();
    virtual ZEffect* CreateEffect(ZEffectWrapper* inEffectWrapper) = 0;
    virtual ZPluginCore* CreatePluginCore(ZEffect* inEffect) = 0;
    // The product's storage attaches itself to the effect it is given.
    virtual ZParameterStorageBase* CreateParameterStorage(ZEffect* inEffect, int32_t inNumChannels) = 0;
    virtual ZGuiEditor* CreateEditor(ZEditorWrapper* inEditorWrapper) = 0;

    // The singleton with one reference added for the caller; created on first use. Null
    // (reported) when the product gives no factory.
    static ZWmqFactory* Get();
    // Drops one reference; the last one deletes the factory.
    void Release();

    int32_t GetRefCount() const { return mRefCount; }
    // The module's factory, null while no adapter exists.
    static ZWmqFactory* GetInstance() { return sWmqFactory; }

protected:
    int32_t mRefCount = 1;

private:
    static ZWmqFactory* sWmqFactory;
};

// Defined by the product: its factory object with a reference count of 1, or null.
ZWmqFactory* CreateWmqPluginFactory();
