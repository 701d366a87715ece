// GetPluginFactory: created on the first call, one reference added on each later one.
#include "zqpn3pluginfactory.h"

#include <cstdio>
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
    FUID processorId;
    MakeClassId(processorId, PluginInfo::GetUniqueId(), name, false);
    PClassInfo2 processor;
    std::memcpy(processor.cid, processorId.toTUID(), sizeof(TUID));
    processor.cardinality = PClassInfo::kManyInstances;
    PrintField(processor.category, wmq::kProcessorCategory);
    PrintField(processor.name, name);
    processor.classFlags = wmq::kProcessorClassFlags;
    PrintField(processor.subCategories, PluginInfo::GetCategory());
    PrintField(processor.version, PluginInfo::GetVersionString());
    PrintField(processor.sdkVersion, kQpnVersionString);
    factory->registerClass(&processor, &CreateQpn3Processor);

    FUID controllerId;
    MakeClassId(controllerId, PluginInfo::GetUniqueId(), name, true);
    PClassInfo2 controller;
    std::memcpy(controller.cid, controllerId.toTUID(), sizeof(TUID));
    controller.cardinality = PClassInfo::kManyInstances;
    PrintField(controller.category, wmq::kControllerCategory);
    std::snprintf(controller.name, sizeof controller.name, "%s Controller", name ? name : "");
    controller.classFlags = wmq::kControllerClassFlags;
    PrintField(controller.subCategories, PluginInfo::GetCategory());
    PrintField(controller.version, PluginInfo::GetVersionString());
    PrintField(controller.sdkVersion, kQpnVersionString);
    factory->registerClass(&controller, &CreateQpn3Controller);
    return factory;
}
