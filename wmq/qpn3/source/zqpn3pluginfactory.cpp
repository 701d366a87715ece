// GetPluginFactory: created on the first call, one reference added on each later one.
#include "zqpn3pluginfactory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/source/pluginfactory.h"
#include "interfaces/ipluginbase.h"
#include "zpluginfo.h"
#include "zqpn3classid.h"

using namespace Kestrafin;

namespace {

// "%s" into a fixed field: cut to the field, always terminated.
template <size_t N>
void PrintField(char8 (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// One of the module's two classes: its id from the unique id and the name, the product's
// category and version; the controller's name ends in " Controller".
void AddClass(CPluginFactory* factory, const char* name, bool controller, CPluginFactory::CreateFunction create) {
    FUID id;
    MakeClassId(id, PluginInfo::GetUniqueId(), name, controller);
    PClassInfo2 info;
    std::memcpy(info.cid, id.toTUID(), sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    PrintField(info.category, controller ? wmq::kControllerCategory : wmq::kProcessorCategory);
    std::snprintf(info.name, sizeof info.name, "%s%s", name ? name : "", controller ? " Controller" : "");
    info.classFlags = controller ? wmq::kControllerClassFlags : wmq::kProcessorClassFlags;
    PrintField(info.subCategories, PluginInfo::GetCategory());
    PrintField(info.version, PluginInfo::GetVersionString());
    PrintField(info.sdkVersion, kQpnVersionString);
    factory->registerClass(&info, create);
}

}  // namespace

extern "C" XH_EXPORT IPluginFactory* XH_COMCALL GetPluginFactory() {
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }

    PFactoryInfo factoryInfo;
    PrintField(factoryInfo.vendor, PluginInfo::GetVendorName());
    PrintField(factoryInfo.url, PluginInfo::GetVendorUrl());
    PrintField(factoryInfo.email, PluginInfo::GetVendorEmail());
    factoryInfo.flags = PFactoryInfo::kUnicode;
    auto* factory = new (std::nothrow) CPluginFactory(factoryInfo);
    if (!factory) return nullptr;
    gPluginFactory = factory;

    const char* name = PluginInfo::GetName();
    AddClass(factory, name, false, &CreateQpn3Processor);
    AddClass(factory, name, true, &CreateQpn3Controller);
    return factory;
}
