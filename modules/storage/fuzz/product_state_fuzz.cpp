// Preset states of the mixer's real modules (channel strip, reverb, amp) read from files,
// through their parameter tables and address maps into the device memory.
#include "product_state_fuzz.h"
#include "xhmodules/zfervparameterstorage.h"

namespace {

using namespace Kestrafin::Module;
using namespace component_test;
using enum xh::client::Element;

ZFervParameterStorage* Make(ProductKind kind, xh::client::IXHQuorvel* memory) {
    static const std::vector<AddressTableEntry> maps[kProductKinds] = {
        moduleAddressMap(devparam::kStripAddressTable, devparam::kStripBypassAddress),
        moduleAddressMap(devparam::kReverbAddressTable, FxRevBypass),
        moduleAddressMap(devparam::kCleanAddressTable, GtrFxBypass)};
    auto* storage = new ZFervParameterStorage;
    DefineProductStorage(kind, *storage);
    storage->setAddressMap(maps[kind].data());
    storage->setMemoryApi(memory);
    for (const AddressTableEntry& e : maps[kind])
        if (e.index != devparam::kAddressTableEnd) storage->readAddress(e.address);
    return storage;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() { return ProductSeeds<ZFervParameterStorage>(Make); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RestoreProductState<ZFervParameterStorage>(data, size, Make);
}
