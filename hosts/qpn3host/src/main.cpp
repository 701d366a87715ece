// qpn3host MODULE: loads a QPN3 plug-in module, lists its factory and classes, and for each
// audio module class sets up processor and controller and lists buses, parameters and
// units. Exit code 0 when the module loaded and every plug-in could be set up.
#include <cstdio>
#include <string>

#include "interfaces/iunits.h"
#include "qpn3host/pluginmodule.h"

using namespace qpn3host;

namespace {

std::string text8(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

void listPlugin(PluginInstance& plugin) {
    IComponent* component = plugin.getComponent();
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection dir : {kInput, kOutput}) {
            const int32 count = component->getBusCount(type, dir);
            for (int32 i = 0; i < count; ++i) {
                BusInfo info{};
                if (component->getBusInfo(type, dir, i, &info) != kResultOk) continue;
                std::printf("  bus %s %s %d: \"%s\", %d channels\n", type == kAudio ? "audio" : "event",
                            dir == kInput ? "in" : "out", int(i), toUtf8(info.name, 128).c_str(),
                            int(info.channelCount));
            }
        }
    }
    IEditController* controller = plugin.getController();
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, &info) != kResultOk) continue;
        String128 value{};
        controller->getParamStringByValue(info.id, controller->getParamNormalized(info.id), value);
        std::printf("  parameter %u \"%s\" = %s %s (%d steps)\n", unsigned(info.id),
                    toUtf8(info.title, 128).c_str(), toUtf8(value, 128).c_str(), toUtf8(info.units, 128).c_str(),
                    int(info.stepCount));
    }
    FUnknownPtr<IUnitInfo> units(controller);
    if (units) {
        for (int32 i = 0; i < units->getUnitCount(); ++i) {
            UnitInfo info{};
            if (units->getUnitInfo(i, &info) == kResultOk)
                std::printf("  unit %d \"%s\" (parent %d)\n", int(info.id), toUtf8(info.name, 128).c_str(),
                            int(info.parentUnitId));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qpn3host MODULE\n");
        return 2;
    }
    PluginModule module;
    std::string error;
    if (!module.load(toUtf16(argv[1]), &error)) {
        std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
        return 1;
    }
    IPluginFactory* factory = module.factory();
    PFactoryInfo factoryInfo;
    factory->getFactoryInfo(&factoryInfo);
    std::printf("vendor \"%s\", url \"%s\"\n", text8(factoryInfo.vendor, sizeof factoryInfo.vendor).c_str(),
                text8(factoryInfo.url, sizeof factoryInfo.url).c_str());

    auto* host = new HostApplication;
    bool ok = true;
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) != kResultOk) continue;
        char cid[33];
        FUID::fromTUID(info.cid).toString(cid);
        const std::string category = text8(info.category, sizeof info.category);
        std::printf("class %d \"%s\" [%s] %s\n", int(i), text8(info.name, sizeof info.name).c_str(),
                    category.c_str(), cid);
        if (category != "Audio Module Class") continue;
        PluginInstance plugin(factory, FUID::fromTUID(info.cid), host);
        if (!plugin.isValid()) {
            std::printf("  cannot set up the plug-in\n");
            ok = false;
            continue;
        }
        listPlugin(plugin);
    }
    host->release();
    module.unload();
    return ok ? 0 : 1;
}
