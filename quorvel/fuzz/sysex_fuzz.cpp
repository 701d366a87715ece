// Frames from the device: parameter changes, bulk dumps with their checksums, meters,
// version replies and store replies, applied to a real device memory model.
#include <memory>

#include "quorvel/bulk_codec.h"
#include "quorvel/chunks.h"
#include "quorvel/sysex_codec.h"
#include "xh_fuzz.h"

using namespace xh::quorvel;

namespace {

constexpr uint8_t M = kSysexManufacturer;

// The device memory object's part: values are written with clamping, chunk streams loaded.
// One model serves the whole run (making one per input cost more than the frames); it is put
// back to the start-up contents before an input whenever the one before reached it.
class ModelSink : public DeviceMemorySink {
public:
    bool ApplyValue(uint16_t element, uint16_t channel, int32_t value, uint16_t index,
                    uint32_t flags) override {
        touched = true;
        return model.Write(element, channel, value, flags | kWriteClamp, kClientWrite, index) ==
               WriteStatus::Ok;
    }
    bool ApplyScene(const uint8_t* data, uint32_t length) override {
        touched = true;
        return LoadMemoryChunk(model, {data, length}, kCurrentSceneChunk) == ChunkStatus::Ok;
    }
    bool ApplyAll(const uint8_t* data, uint32_t length) override {
        touched = true;
        return LoadMemoryChunk(model, {data, length}, kAllChunk) == ChunkStatus::Ok;
    }
    void Reset() {
        static const MemoryModel startup;
        if (touched) model = startup;
        touched = false;
    }
    MemoryModel model;
    bool touched = false;
};

class CountingMeters : public MeterSink {
public:
    void OnMeters(const uint32_t* values, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) sum += values[i];
    }
    uint32_t sum = 0;
};

class ReadingStatus : public StatusSink {
public:
    void OnStatus(uint32_t code, void* data, uint32_t) override {
        if (code != kStatusVersions || data == nullptr) return;
        for (int i = 0; i < kVersionTextCount; ++i)
            for (const char16_t* t = static_cast<const char16_t* const*>(data)[i]; t && *t; ++t) chars++;
    }
    size_t chars = 0;
};

FuzzBytes Change(uint8_t form, uint16_t element, uint16_t channel, int32_t value, uint16_t index = 0) {
    FuzzBytes f{0xF0, M, 0x10, 0x3E, 0x14, 0x01, form};
    uint8_t b[5];
    for (uint16_t v : {element, channel}) {
        Encode16(v, b);
        Append(f, b, 3);
    }
    if (form == 0x02) {
        Encode16(index, b);
        Append(f, b, 3);
    }
    Encode32(uint32_t(value), b);
    Append(f, b, 5);
    f.push_back(0xF7);
    return f;
}

void VersionEntry(FuzzBytes& f, const std::string& text) {
    f.insert(f.end(), 8, 0x11);
    for (size_t i = 0; i < 8; ++i) f.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    seeds.push_back(Change(0x01, ChHpfFreq, 2, 3));
    seeds.push_back(Change(0x02, MorphSystemName, 1, 0x41, 7));
    seeds.push_back(Change(0x03, FxCompKnee, 2, 2));
    seeds.push_back({0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xF7});
    seeds.push_back({0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x02, 0x01, 0x7F, 0x00, 0x01, 0xF7});
    FuzzBytes version{0xF0, M, 0x10, 0x3E, 0x14, 0x00, 0x70, 0x02, 0x00};
    VersionEntry(version, "V2.10abc");
    VersionEntry(version, "-INF");
    VersionEntry(version, "0");
    version.push_back(0xF7);
    seeds.push_back(version);
    // Dumps carrying real chunk streams and a short one.
    const MemoryModel m;
    const FuzzBytes scene = WriteMemoryChunk(SceneList(), m.image(), kCurrentSceneChunk);
    seeds.push_back(*EncodeBulkDump(kBulkCurrentScene, scene.data(), uint32_t(scene.size())));
    const FuzzBytes reduced = WriteMemoryChunk(ReducedSceneList(), m.image(), kCurrentSceneChunk, ByteOrder::Big);
    seeds.push_back(*EncodeBulkDump(kBulkCurrentScene, reduced.data(), uint32_t(reduced.size())));
    const uint8_t few[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    seeds.push_back(*EncodeBulkDump(kBulkWholeMemory, few, sizeof few));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ModelSink memory;
    memory.Reset();
    CountingMeters meters;
    ReadingStatus status;
    BulkCodec bulk(&memory);
    SysexCodec codec(&memory, &meters, &status, &bulk);
    codec.Dispatch(data, uint32_t(size));
    return 0;
}
