// Scene files from disk: any bytes either give scene records the device memory takes, with
// their per-channel arrays at their fixed sizes, or are refused. The import mode reads the
// scenes only: no current scene, and the same scenes as a full read of the same file.
#include <QBuffer>

#include <cstdlib>

#include "fuzz_documents.h"
#include "scene_file.h"
#include "scene_recall.h"
#include "xh_fuzz.h"

using namespace xh::mixer;

namespace {

bool sameRecord(const SceneRecord& a, const SceneRecord& b) {
    return a.number == b.number && a.name == b.name && a.data == b.data && a.io == b.io &&
           a.chStripPatch == b.chStripPatch && a.extFx == b.extFx &&
           a.muteChannels == b.muteChannels && a.muteOutputs == b.muteOutputs &&
           a.muteStatus == b.muteStatus && a.fxInsertCount == b.fxInsertCount &&
           a.fxInsertPoints == b.fxInsertPoints && a.fxTypeCount == b.fxTypeCount &&
           a.fxTypes == b.fxTypes;
}

// A recall of the record sets each input's insert point and effect code, and each mute
// column's remembered state, to a value that names one, or keeps the mixer's own.
void checkRecall(const SceneRecord& r) {
    for (const char b : r.fxInsertPoints) {
        const int v = recall::insertPoint(uint8_t(b));
        if (v != recall::kKeep && (v < 0 || v > 1 || v != uint8_t(b))) std::abort();
    }
    for (const char b : r.fxTypes) {
        const int v = recall::effectCode(uint8_t(b));
        if (v != recall::kKeep && (v < 0 || v >= devparam::kChannelEffectTypeCount || v != uint8_t(b))) std::abort();
    }
    for (const char b : r.muteStatus) {
        const int v = recall::rememberedState(uint8_t(b));
        if (v != recall::kKeep && (v < 0 || v > 1)) std::abort();
    }
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {fuzzdoc::sceneFile(false), fuzzdoc::sceneFile(true),
            fuzzdoc::bytes("<XH-LN4File><SceneData/></XH-LN4File>")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SceneList full;
    bool fullRead = false;
    for (bool importMode : {false, true}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        SceneList target(kScenePositions);
        int current = 1;
        bool currentSeen = false;
        const bool read = readSceneDocument(&buffer, target, importMode, current, currentSeen);
        if (target.size() != kScenePositions) std::abort();
        if (!read) continue;
        if (currentSeen && (importMode || current < 0 || current > 20)) std::abort();
        for (int position = 1; position < kScenePositions; ++position)
            if (!fuzzdoc::wellFormed(target[position], true)) std::abort();
        for (const SceneRecord& r : target) checkRecall(r);
        if (!importMode) {
            full = target;
            fullRead = true;
            continue;
        }
        // Position 21 may hold a scene numbered 21 (the import offers and copies 1..20 only);
        // a full read puts the file's current data there instead.
        if (fullRead)
            for (int position = 0; position < kCurrentScenePosition; ++position)
                if (!sameRecord(target[position], full[position])) std::abort();
    }
    return 0;
}
