/*
 * Builds an extension module's plug-in factory from its class table. The first call fills the
 * factory and keeps it in gPluginFactory; later calls hand out the same object and ignore their
 * argument.
 */
#include "extbase/modulefactory.h"

#include "xh/ids.h"

namespace Kestrafin::Ext {

PFactoryInfo extensionFactoryInfo() {
    return PFactoryInfo(xh::ids::kMakerName, "", "", PFactoryInfo::kUnicode);
}

PClassInfo2 extensionClassInfo(const xh::ids::GuidValue& id, const char8* category, const char8* name,
                               const char8* version) {
    return PClassInfo2(FUID(id).toTUID(), 1, category, name, 0, "", "", version, "");
}

IPluginFactory* moduleFactory(const ModuleClasses& classes) {
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    auto* factory = new CPluginFactory(extensionFactoryInfo());
    for (int32 i = 0; i < classes.count; ++i) {
        const ModuleClass& c = classes.entries[i];
        // A class that cannot be registered ends the list: the host gets the ones before it.
        if (!factory->registerClass(&c.info, c.create, c.context)) break;
    }
    // Stored without another addRef: the reference from construction goes to the caller, and
    // gPluginFactory holds none of its own.
    gPluginFactory = factory;
    return factory;
}

}  // namespace Kestrafin::Ext
