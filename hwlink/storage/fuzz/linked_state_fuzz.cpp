// Component states of the linked plug-ins (channel strip, reverb, amp) as a host hands them
// in, through their real storages and address tables into the device memory.
#include "product_state_fuzz.h"
#include "zchannel_striplinkedstorage.h"
#include "zsreverblinkedstorage.h"
#include "ztubelinelinkedstorage.h"

namespace {

using namespace Kestrafin::Link;
using namespace component_test;

// No morph-data library here.
constexpr const char* kNoLibrary = "xh-fuzz-no-such-folder";

ZFervParameterStorage* Make(ProductKind kind, xh::client::IXHQuorvel* memory) {
    ZFervParameterStorage* storage = nullptr;
    if (kind == kStripProduct) storage = new ZChannel_StripLinkedStorage(false, kNoLibrary);
    else if (kind == kReverbProduct) storage = new ZSReverbLinkedStorage(devparam::kReverbHall);
    else storage = new ZTubelineCleanLinkedStorage;
    DefineProductStorage(kind, *storage);
    storage->setMemoryApi(memory, 0, 0);
    return storage;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() { return ProductSeeds<ZFervParameterStorage>(Make); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RestoreProductState<ZFervParameterStorage>(data, size, Make);
}
