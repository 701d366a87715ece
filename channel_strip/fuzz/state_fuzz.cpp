// Channel-strip states and morph-data blocks, mutated: the chunk reader and the block reader
// must end, stay inside their buffers and report instead of crashing; a state taken in saves
// as one that reads back the same.
#include <cstring>
#include <vector>

#include "chstrip_morph.h"
#include "misc/zstream.h"
#include "teskar/chstrip_state.h"
#include "xh_fuzz.h"

namespace {

// A host stream that cannot tell its size: the walk follows the chunk sizes alone.
class SizelessStream : public ZMemoryStream {
public:
    using ZMemoryStream::ZMemoryStream;
    int32_t GetSize() override { return 0; }
};

FuzzBytes DefaultState() {
    float values[teskar::kStateValueCount] = {};
    for (int i = 0; i < teskar::kStateValueCount; ++i) values[i] = 0.5f;
    char name[teskar::kStateNameSize] = "01 Basic";
    teskar::StateTable table;
    for (int r = 0; r < teskar::kStateRows; ++r)
        for (int c = 0; c < teskar::kStateColumns; ++c) table[r][c] = chstrip::kBasicMorphTable[size_t(r)][size_t(c)];
    FuzzBytes bytes(teskar::kStateSize);
    ZMemoryStream out(bytes.data(), int32_t(bytes.size()), 0);
    teskar::WriteKaleoFxState(teskar::GetEndianKind(), &out, values, name, table);
    return bytes;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    FuzzBytes block(chstrip::kMorphBlockSize, 0);
    std::memcpy(block.data(), "KLMD", 4);
    return {DefaultState(), block};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    ZMemoryStream stream(copy.data(), int32_t(copy.size()), int32_t(copy.size()));
    float values[teskar::kStateValueCount] = {};
    char name[teskar::kStateNameSize] = {};
    teskar::StateTable table = {};
    char error[teskar::kStateErrorSize];
    teskar::ReadKaleoFxState(teskar::GetEndianKind(), &stream, error, values, name, table);
    if (error[0] == 0 && name[teskar::kStateNameSize - 1] != '\0') __builtin_trap();
    if (error[0] == 0) {
        // A state taken in saves as one that reads back the same: values bit for bit, the
        // name up to its end, the table.
        FuzzBytes saved(teskar::kStateSize);
        ZMemoryStream out(saved.data(), int32_t(saved.size()), 0);
        if (!teskar::WriteKaleoFxState(teskar::GetEndianKind(), &out, values, name, table)) __builtin_trap();
        ZMemoryStream in(saved.data(), int32_t(saved.size()), int32_t(saved.size()));
        float again[teskar::kStateValueCount] = {};
        char againName[teskar::kStateNameSize] = {};
        teskar::StateTable againTable = {};
        teskar::ReadKaleoFxState(teskar::GetEndianKind(), &in, error, again, againName, againTable);
        if (error[0] != 0 || std::memcmp(again, values, sizeof values) != 0 || std::strcmp(againName, name) != 0 ||
            std::memcmp(againTable, table, sizeof table) != 0)
            __builtin_trap();
    }
    SizelessStream sizeless(copy.data(), int32_t(copy.size()), int32_t(copy.size()));
    teskar::ReadKaleoFxState(teskar::GetEndianKind(), &sizeless, error, values, name, table);
    if (error[0] == 0 && name[teskar::kStateNameSize - 1] != '\0') __builtin_trap();
    std::array<chstrip::MorphRow, chstrip::kMorphPositions> rows;
    chstrip::ReadMorphBlock(copy.data(), int32_t(copy.size()), rows);
    return 0;
}
