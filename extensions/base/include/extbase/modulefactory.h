// The factory of an extension module. The module defines moduleClasses(), its classes in
// registration order; linking the module entry objects (extbase_entry) adds the exports
// GetPluginFactory, InitDll and ExitDll and the load-time keeping of the instance handle.
#pragma once

#include "base/source/pluginfactory.h"

namespace Kestrafin::Ext {

struct ModuleClass {
    PClassInfo2 info;
    CPluginFactory::CreateFunction create;
    void* context;
};

struct ModuleClasses {
    const ModuleClass* entries;
    int32 count;
};

// Defined by each extension module.
const ModuleClasses& moduleClasses();

// The factory information of every extension module: the maker as vendor, no web address
// or e-mail, 16-bit class records.
PFactoryInfo extensionFactoryInfo();

// The module's factory with one reference for the caller: made and filled with the classes
// on the first call (kept in gPluginFactory), add-referenced on later calls. A class that
// cannot be registered, and every class after it, is left out. Called by the host's loading
// thread.
IPluginFactory* moduleFactory(const ModuleClasses& classes);

}  // namespace Kestrafin::Ext
