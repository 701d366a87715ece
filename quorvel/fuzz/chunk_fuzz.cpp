// Chunk streams from files and dumps loaded into the device memory: scenes, reduced scenes,
// morph tables and whole memories, in both byte orders. A refused stream leaves the model
// exactly as it was; a taken one saves as a stream that loads back to itself.
#include <cstdlib>
#include <utility>

#include "quorvel/chunks.h"
#include "xh_fuzz.h"

using namespace xh::quorvel;

namespace {

// A model that differs from the start-up contents in many places, as the chunk tests use.
MemoryModel EditedModel() {
    MemoryModel m;
    m.Write(ChPairOnf, 2, 1, kWriteClamp, kClientWrite);
    m.InsertEffect(EffectType::Strip, 2, InsertPoint::Post);
    m.InsertEffect(EffectType::GuitarAmp, 0, InsertPoint::Pre);
    m.Write(FxMorphValue, 3, 50, kWriteClamp, kClientWrite);
    m.Write(FxCompKnee, 2, 2, kWriteClamp, kClientWrite);
    m.Write(MorphSystemName, 1, 0xE9, 0, kClientWrite, 7);
    m.Write(ChSendMixBus1Pan, 1, -9, kWriteClamp, kClientWrite);
    m.Write(FxRevType, 0, 2, kWriteClamp, kClientWrite);
    m.Write(GtrFxType, 0, 3, kWriteClamp, kClientWrite);
    m.Write(MasterMixBus1Level, 0, 64, kWriteClamp, kClientWrite);
    return m;
}

const MemoryModel& Base() {
    static const MemoryModel base = EditedModel();
    return base;
}

bool SameState(const MemoryModel& a, const MemoryModel& b) {
    return a.image() == b.image() && a.pendingCategories() == b.pendingCategories() &&
           a.modified() == b.modified();
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const MemoryModel& m = Base();
    std::vector<FuzzBytes> seeds;
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        seeds.push_back(WriteMemoryChunk(SceneList(), m.image(), kCurrentSceneChunk, order));
        seeds.push_back(WriteMemoryChunk(ReducedSceneList(), m.image(), kCurrentSceneChunk, order));
        seeds.push_back(WriteMemoryChunk(SceneListWithoutMaster(), m.image(), kCurrentSceneChunk, order));
        seeds.push_back(WriteMemoryChunk(MorphingTableList(), m.image(), kMorphingTableChunk, order));
    }
    seeds.push_back(WriteMemoryChunk(AllMemoryList(), m.image(), kAllChunk));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One working model, put back only after a stream was taken (copies cost more than loads).
    static MemoryModel model = Base();
    const std::pair<std::string_view, ElementList> kinds[] = {
        {kCurrentSceneChunk, SceneList()}, {kMorphingTableChunk, MorphingTableList()}, {kAllChunk, AllMemoryList()}};
    for (const auto& [name, list] : kinds) {
        if (LoadMemoryChunk(model, {data, size}, name) == ChunkStatus::Ok) {
            // What a taken stream saves as loads back to the same saved stream: a save and a
            // load lose nothing more.
            const std::vector<uint8_t> saved = WriteMemoryChunk(list, model.image(), name);
            model = Base();
            if (LoadMemoryChunk(model, saved, name) != ChunkStatus::Ok ||
                WriteMemoryChunk(list, model.image(), name) != saved)
                std::abort();
            model = Base();
        } else if (!SameState(model, Base())) {
            std::abort();  // a refused stream changed the model
        }
    }
    return 0;
}
