// Morph-data blocks from files: any bytes and name give 0, 1 or 2; an accepted block fills
// every record with an element of the morph data and ends with the end record.
#include <cstdlib>
#include <string>
#include <vector>

#include "devparam/morph_records.h"
#include "xh_fuzz.h"
#include "xhclient/elements.h"

using namespace devparam;

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    FuzzBytes block(1 + kMorphBlockBytes, 0);
    block[0] = 2;  // channel
    block[1] = 'K';
    block[2] = 'L';
    block[3] = 'M';
    block[4] = 'D';
    for (size_t i = 33; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    seeds.push_back(block);
    block.pop_back();
    seeds.push_back(block);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint16_t channel = in.Byte();
    const FuzzBytes rest = in.Rest();
    // A name from the bytes past a block's length, if any.
    std::string name;
    if (rest.size() > size_t(kMorphBlockBytes)) name.assign(rest.begin() + kMorphBlockBytes, rest.end());
    std::vector<xh::client::MemoryRecord> records(kMorphRecordCount);
    const int32_t result =
        KLMDBlockToMemoryRecords(name.c_str(), rest.data(), int32_t(rest.size() > 512 ? 512 : rest.size()), channel,
                                 records.data());
    if (result < 0 || result > 2) std::abort();
    if (result == kMorphBlockOk) {
        for (int i = 0; i < kMorphRecordCount - 1; ++i)
            if (records[size_t(i)].element < xh::client::MorphSystemId ||
                records[size_t(i)].element > xh::client::MorphEqPeqGain) std::abort();
        if (records.back().element != xh::client::kMemoryRecordEnd) std::abort();
    }
    return 0;
}
