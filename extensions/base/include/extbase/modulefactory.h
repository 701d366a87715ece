// The factory of an extension module. The module defines moduleClasses(), its classes in
// registration order; linking the module entry objects (extbase_entry) adds the exports
// GetPluginFactory, InitDll and ExitDll and the load-time keeping of the instance handle.
#pragma once

#include "base/source/pluginfactory.h"
#include "xh/ids.h"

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

// The record of an extension module's class: one instance, no flags, sub-categories,
// vendor or SDK version; `version` may be empty.
PClassInfo2 extensionClassInfo(const xh::ids::GuidValue& id, const char8* category, const char8* name,
                               const char8* version);

// The factory information of every extension module: the maker as vendor, no web address
// or e-mail, 16-bit class records.
PFactoryInfo extensionFactoryInfo();

// The module's factory with one reference for the caller: made and filled with the classes
// on the first call (kept in gPluginFactory), add-referenced on later calls. A class that
// cannot be registered, and every class after it, is left out. Called by the host's loading
// thread.
IPluginFactory* moduleFactory(const ModuleClasses& classes);

}  // namespace Kestrafin::Ext
