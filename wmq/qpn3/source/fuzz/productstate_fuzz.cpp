// States of the real plug-ins (channel strip, reverb, amp) as a host hands them in through the
// framework adapter: any bytes give a clear answer, a refused processor state leaves the state
// as it was, a state the plug-in saved restores to itself, and every parameter stays a
// normalized value.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qpn3host/hostobjects.h"
#include "qpn3host/memorystream.h"
#include "qpn3host/pluginmodule.h"
#include "xh_fuzz.h"
#include "xhplat/text.h"

namespace {

using namespace qpn3host;

const char* const kModules[] = {XH_STRIP_MODULE, XH_REVERB_MODULE, XH_AMP_MODULE};
constexpr size_t kModuleCount = sizeof kModules / sizeof kModules[0];

struct Product {
    explicit Product(const char* path) {
        std::string error;
        if (!module.load(xhplat::Utf8ToUtf16(path), &error)) {
            std::fprintf(stderr, "%s: %s\n", path, error.c_str());
            std::abort();
        }
        const ModuleRecords records = readRecords(module.factory());
        host = new HostApplication(false);
        handler = new RecordingComponentHandler;
        plugin = std::make_unique<PluginInstance>(module.factory(), FUID::fromTUID(records.classes[0].info.cid), host,
                                                  handler);
        if (!plugin->isValid()) std::abort();
    }
    std::vector<uint8> state(bool controller) {
        auto* stream = new MemoryStream;
        if (controller)
            plugin->getController()->getState(stream);
        else
            plugin->getComponent()->getState(stream);
        std::vector<uint8> bytes = stream->bytes();
        stream->release();
        return bytes;
    }

    PluginModule module;
    HostApplication* host = nullptr;
    RecordingComponentHandler* handler = nullptr;
    std::unique_ptr<PluginInstance> plugin;
};

// Loaded once; never unloaded (the process ends with them).
Product& TheProduct(size_t index) {
    static Product* products[kModuleCount] = {};
    if (!products[index]) products[index] = new Product(kModules[index]);
    return *products[index];
}

tresult Hand(IBStream* (*make)(const std::vector<uint8>&), const std::vector<uint8>& bytes,
             tresult (*take)(Product&, IBStream*), Product& p) {
    IBStream* stream = make(bytes);
    const tresult r = take(p, stream);
    stream->release();
    return r;
}

IBStream* Stream(const std::vector<uint8>& bytes) { return new MemoryStream(bytes); }

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    // Byte 0: the product; byte 1: 0 a processor state (also given to the controller as its
    // component state), 1 a controller state.
    std::vector<FuzzBytes> seeds;
    for (size_t i = 0; i < kModuleCount; ++i) {
        Product& p = TheProduct(i);
        for (uint8_t controller : {0, 1}) {
            FuzzBytes seed{uint8_t(i), controller};
            const std::vector<uint8> state = p.state(controller);
            seed.insert(seed.end(), state.begin(), state.end());
            seeds.push_back(seed);
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Product& p = TheProduct(data[0] % kModuleCount);
    p.handler->calls.clear();
    const bool toController = data[1] & 1;
    const std::vector<uint8> body(data + 2, data + size);
    if (toController) {
        Hand(Stream, body, [](Product& q, IBStream* s) { return q.plugin->getController()->setState(s); }, p);
    } else {
        const std::vector<uint8> before = p.state(false);
        const tresult r =
            Hand(Stream, body, [](Product& q, IBStream* s) { return q.plugin->getComponent()->setState(s); }, p);
        if (r != kResultOk && p.state(false) != before) std::abort();
        // A state the plug-in saved restores to itself: its save and load lose nothing. (The
        // first save may differ from what was taken in: a damaged chunk leaves a switch at a
        // value its next load puts right.)
        if (r == kResultOk) {
            const auto take = [](Product& q, IBStream* s) { return q.plugin->getComponent()->setState(s); };
            if (Hand(Stream, p.state(false), take, p) != kResultOk) std::abort();
            const std::vector<uint8> saved = p.state(false);
            if (Hand(Stream, saved, take, p) != kResultOk || p.state(false) != saved) std::abort();
        }
        Hand(Stream, body, [](Product& q, IBStream* s) { return q.plugin->getController()->setComponentState(s); },
             p);
    }
    IEditController* controller = p.plugin->getController();
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, &info) != kResultOk) continue;
        const ParamValue v = controller->getParamNormalized(info.id);
        if (!(v >= 0.0 && v <= 1.0)) std::abort();
    }
    return 0;
}
