// The host's resource XML (translation tables, view descriptions): a document is read or
// refused with a reason, never more deeply nested than the limit.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "wshost/xml.h"
#include "xh_fuzz.h"

using namespace xh::wshost;

namespace {

int Depth(const XmlNode& node) {
    int deepest = 0;
    for (const XmlNode& child : node.children) deepest = std::max(deepest, Depth(child));
    return deepest + 1;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const char* const documents[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Translation><LanguageTable>"
        "<language key=\"de\">German</language></LanguageTable><StringTable>"
        "<String Key=\"Fish &amp; Chips\"><de>Fisch &#38; Pommes &#x263A;</de></String>"
        "</StringTable></Translation>",
        "<view name=\"ProbePanel\"><!-- levels --><parameter name='probeLevel'/></view>",
    };
    std::vector<FuzzBytes> seeds;
    for (const char* d : documents) AppendText(seeds.emplace_back(), d);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto root = ParseXml({reinterpret_cast<const char*>(data), size}, &error);
    if (!root && error.empty()) std::abort();  // refused without a reason
    if (root && (root->name.empty() || Depth(*root) > kXmlMaxDepth)) std::abort();
    return 0;
}
