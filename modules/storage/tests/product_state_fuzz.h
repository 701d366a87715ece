// The fuzz harness of the preset-state component over the three real products' storages
// (channel strip, reverb, amp): seeds are each product's saved state, an input names the
// product in its first byte and is restored through the component into device memory. Any
// bytes give an answer; every parameter stays a normalized value, the state reads back and
// a state the component saved restores to itself.
// Used by the module builds' storage and by the linked plug-ins' storage.
#pragma once

#include <cstdlib>
#include <vector>

#include "amp_model.h"
#include "chstrip_parameters.h"
#include "component_test_support.h"
#include "quorvel/quorvel_object.h"
#include "sreverb_params.h"
#include "xh_fuzz.h"
#include "xhmodules/myqpn_component.h"

namespace component_test {

inline xh::client::IXHQuorvel* NewFuzzMemory() {
    void* object = nullptr;
    if (xh::quorvel::Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object) != S_OK) std::abort();
    auto* memory = static_cast<xh::client::IXHQuorvel*>(object);
    memory->Initialize();
    return memory;
}

enum ProductKind { kStripProduct, kReverbProduct, kAmpProduct, kProductKinds };

// The real tables into a storage of the build.
inline void DefineProductStorage(ProductKind kind, ZParameterStorageBase& storage) {
    if (kind == kStripProduct)
        storage.Initialize(chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                           chstrip::kDefinitionCount);
    else if (kind == kReverbProduct)
        storage.Initialize(sreverb::kParameterTable, sreverb::ProgramTable(0), sreverb::kProgramCount, 12);
    else
        ampsim::DefineAmpStorage(ampsim::kAmpClean, storage);
}

// One product of the build, made once: `make(kind, memory)` gives its storage, tables defined
// and linked to the memory. Never destroyed.
template <class Storage>
struct ProductFixture {
    ProductFixture(Storage* s, xh::client::IXHQuorvel* m) : memory(m), storage(s) { effect.SetParameterStorage(storage); }
    xh::client::IXHQuorvel* memory;
    NoWrapper wrapper;
    TestEffect effect{&wrapper};
    Storage* storage;
};

template <class Storage, class Make>
ProductFixture<Storage>& Product(ProductKind kind, Make make) {
    static ProductFixture<Storage>* products[kProductKinds] = {};
    if (!products[kind]) {
        xh::client::IXHQuorvel* memory = NewFuzzMemory();
        products[kind] = new ProductFixture<Storage>(make(kind, memory), memory);
    }
    return *products[kind];
}

template <class Storage, class Make>
std::vector<FuzzBytes> ProductSeeds(Make make) {
    std::vector<FuzzBytes> seeds;
    for (int kind = 0; kind < kProductKinds; ++kind) {
        auto& p = Product<Storage>(ProductKind(kind), make);
        MyQpn::Component<Storage> component(p.memory, &p.effect, p.storage, 0);
        TestStream saved;
        if (component.getState(&saved) != Kestrafin::kResultOk) std::abort();
        FuzzBytes seed{uint8_t(kind)};
        const std::vector<uint8_t> bytes = saved.bytes();
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    }
    return seeds;
}

template <class Storage, class Make>
int RestoreProductState(const uint8_t* data, size_t size, Make make) {
    if (size == 0) return 0;
    auto& p = Product<Storage>(ProductKind(data[0] % kProductKinds), make);
    MyQpn::Component<Storage> component(p.memory, &p.effect, p.storage, 0);
    auto* stream = new TestStream(std::vector<uint8_t>(data + 1, data + size));
    component.setState(stream);
    stream->release();
    for (int32_t i = 0; i < p.storage->GetNumParameters(); ++i) {
        const float value = p.storage->GetNormalizedValue(i);
        if (!(value >= 0.0f && value <= 1.0f)) std::abort();
    }
    TestStream saved;
    if (component.getState(&saved) != Kestrafin::kResultOk) std::abort();
    // A state the component saved restores to itself: its save and load lose nothing. (The
    // first save may differ from what was taken in, which can hold values a load puts right.)
    const auto reload = [&](const std::vector<uint8_t>& bytes, TestStream& out) {
        auto* again = new TestStream(bytes);
        component.setState(again);
        again->release();
        if (component.getState(&out) != Kestrafin::kResultOk) std::abort();
    };
    TestStream first, second;
    reload(saved.bytes(), first);
    reload(first.bytes(), second);
    if (second.bytes() != first.bytes()) std::abort();
    return 0;
}

}  // namespace component_test
