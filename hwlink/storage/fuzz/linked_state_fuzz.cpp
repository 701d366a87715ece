// Component states of the linked plug-ins (channel strip, reverb, amp) as a host hands them
// in: restored through the preset-state component into their real storages and address
// tables, and from there into the device memory. Any bytes give an answer; every parameter
// stays a normalized value and the state reads back.
#include <cstdlib>
#include <memory>
#include <vector>

#include "amp_model.h"
#include "chstrip_parameters.h"
#include "component_test_support.h"
#include "quorvel/quorvel_object.h"
#include "sreverb_params.h"
#include "xh_fuzz.h"
#include "xhmodules/myqpn_component.h"
#include "zchannel_striplinkedstorage.h"
#include "zsreverblinkedstorage.h"
#include "ztubelinelinkedstorage.h"

namespace {

using namespace Kestrafin::Link;
using LinkedComponent = MyQpn::Component<ZFervParameterStorage>;

// No morph-data library here.
constexpr const char* kNoLibrary = "xh-fuzz-no-such-folder";

xh::client::IXHQuorvel* NewMemory() {
    void* object = nullptr;
    if (xh::quorvel::Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object) != S_OK) std::abort();
    auto* memory = static_cast<xh::client::IXHQuorvel*>(object);
    memory->Initialize();
    return memory;
}

struct Linked {
    explicit Linked(ZFervParameterStorage* s) : storage(s) {
        effect.SetParameterStorage(storage);
        storage->setMemoryApi(memory, 0, 0);
    }
    xh::client::IXHQuorvel* memory = NewMemory();
    component_test::NoWrapper wrapper;
    component_test::TestEffect effect{&wrapper};
    ZFervParameterStorage* storage;
};

Linked& TheLinked(int kind) {
    static Linked* linked[3] = {};
    if (!linked[kind]) {
        ZFervParameterStorage* storage = nullptr;
        if (kind == 0) {
            auto* s = new ZChannel_StripLinkedStorage(false, kNoLibrary);
            s->Initialize(chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                          chstrip::kDefinitionCount);
            storage = s;
        } else if (kind == 1) {
            auto* s = new ZSReverbLinkedStorage(xhlink::kReverbHall);
            s->Initialize(sreverb::kParameterTable, sreverb::ProgramTable(int16_t(xhlink::kReverbHall)),
                          sreverb::kProgramCount, 12);
            storage = s;
        } else {
            auto* s = new ZTubelineCleanLinkedStorage;
            ampsim::DefineAmpStorage(ampsim::kAmpClean, *s);
            storage = s;
        }
        linked[kind] = new Linked(storage);
    }
    return *linked[kind];
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (int kind = 0; kind < 3; ++kind) {
        Linked& l = TheLinked(kind);
        LinkedComponent component(l.memory, &l.effect, l.storage, 0);
        component_test::TestStream saved;
        if (component.getState(&saved) != Kestrafin::kResultOk) std::abort();
        FuzzBytes seed{uint8_t(kind)};
        const std::vector<uint8_t> bytes = saved.bytes();
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Linked& l = TheLinked(data[0] % 3);
    LinkedComponent component(l.memory, &l.effect, l.storage, 0);
    auto* stream = new component_test::TestStream(std::vector<uint8_t>(data + 1, data + size));
    component.setState(stream);
    stream->release();
    for (int32_t i = 0; i < l.storage->GetNumParameters(); ++i) {
        const float value = l.storage->GetNormalizedValue(i);
        if (!(value >= 0.0f && value <= 1.0f)) std::abort();
    }
    component_test::TestStream saved;
    if (component.getState(&saved) != Kestrafin::kResultOk) std::abort();
    return 0;
}
