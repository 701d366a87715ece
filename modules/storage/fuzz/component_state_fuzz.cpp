// Preset states read from files: any bytes give an answer, and no value outside 0..1 (NaN
// included) reaches the effect or, through it, the device.
#include <cstdlib>
#include <vector>

#include "component_test_support.h"
#include "quorvel/quorvel_object.h"
#include "xh_fuzz.h"
#include "xhmodules/myqpn_component.h"
#include "xhmodules/zfervparameterstorage.h"
#include "xhclient/elements.h"

namespace {

using Kestrafin::Module::ZFervParameterStorage;
using enum xh::client::Element;

constexpr int32_t kCount = 12;
// Parameters 0 to 10 have an element and 11 has none, so restoring 11 sets the effect without a
// device write. The entry with index -2 ends the table for the loop in Fixture.
const Kestrafin::Module::AddressTableEntry kMap[] = {
    {7, GtrFxCleanBlend}, {0, GtrFxCleanVolume}, {2, GtrFxCleanTreble}, {3, GtrFxCleanMiddle},
    {4, GtrFxCleanBass}, {5, GtrFxCleanHiTreble}, {1, GtrFxCleanDistortion}, {6, GtrFxCleanOutput},
    {8, GtrFxCleanChorus}, {9, GtrFxCleanVibSpeed}, {10, GtrFxCleanVibDepth}, {-2, 0}};
// For the mapped parameters, readAddress later replaces range, step and default with the device's.
constexpr ZParameterTableEntry Continuous() {
    return {kZParameterContinuous, 0, 1, 0, "p", "", &kDisplayFixed5_2Linear, nullptr, 0, 0};
}
const ZParameterTableEntry kParameters[kCount] = {Continuous(), Continuous(), Continuous(), Continuous(),
                                                  Continuous(), Continuous(), Continuous(), Continuous(),
                                                  Continuous(), Continuous(), Continuous(), Continuous()};
const float kDefaults[kCount] = {};
const ZBankTableEntry kProgram[1] = {{"Init", kDefaults}};

// The order of the setup matters: readAddress changes nothing without memory or for an unmapped
// address, so map and memory are set before it runs.
struct Fixture {
    Fixture() {
        void* object = nullptr;
        if (xh::quorvel::Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object) != S_OK) std::abort();
        memory = static_cast<xh::client::IXHQuorvel*>(object);
        memory->Initialize();
        storage = new ZFervParameterStorage;
        effect.AttachParameterStorage(storage, kParameters, kProgram, 1, kCount);
        storage->setAddressMap(kMap);
        storage->setMemoryApi(memory);
        for (const auto* e = kMap; e->index != -2; ++e) storage->readAddress(e->address);
    }
    xh::client::IXHQuorvel* memory = nullptr;
    component_test::NoWrapper wrapper;
    component_test::TestEffect effect{&wrapper};
    ZFervParameterStorage* storage = nullptr;
};

// One fixture serves all inputs, so values restored from one are still there when the next begins.
// It is not deleted, so its destructor does not run at exit.
Fixture& Shared() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

}  // namespace

// A full state with a chunk, a marker without values, and an empty input.
std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<float> values(kCount, 0.5f);
    return {component_test::State("0000", values, "AMP1"), component_test::State("0000", {}), {}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = Shared();
    MyQpn::Component<ZFervParameterStorage> component(f.memory, &f.effect, f.storage, 0);
    auto* stream = new component_test::TestStream(std::vector<uint8_t>(data, data + size));
    // The result is ignored, since a refusal is a valid answer; what counts is the values left in
    // the storage.
    component.setState(stream);
    stream->release();
    for (int32_t i = 0; i < kCount; ++i) {
        const float value = f.storage->GetNormalizedValue(i);
        // Written as a negated range test because comparisons with NaN are false: NaN aborts here,
        // while value < 0 || value > 1 would let it through.
        if (!(value >= 0.0f && value <= 1.0f)) std::abort();
    }
    return 0;
}
