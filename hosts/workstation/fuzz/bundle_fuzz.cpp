// ".qrb" bundles as modules ship them: parsed whole or refused whole. What is taken packs
// again (raw and zlib) into a bundle that reads back to the same entries.
#include <cstdlib>

#include "wshost/bundle.h"
#include "xh_fuzz.h"

using namespace xh::wshost;

namespace {

FuzzBytes Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const std::vector<BundleItem> items = {{"view.xml", Bytes(std::string(200, 'a') + "<view/>")},
                                           {"b", Bytes("xy")},
                                           {"e", {}}};
    return {PackBundle(items), PackBundle(items, false), PackBundle({})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BundleError error = BundleError::None;
    const auto bundle = Bundle::Parse({data, size}, &error);
    if (!bundle) {
        if (error == BundleError::None) std::abort();  // refused without a reason
        return 0;
    }
    std::vector<BundleItem> items;
    for (const std::string& name : bundle->Names()) items.push_back({name, *bundle->Find(name)});
    for (bool compress : {true, false}) {
        const auto again = Bundle::Parse(PackBundle(items, compress));
        if (!again || again->Names() != bundle->Names()) std::abort();
        for (const BundleItem& item : items)
            if (*again->Find(item.name) != item.data) std::abort();
    }
    return 0;
}
