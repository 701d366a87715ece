// Scene files from disk: any bytes either give scene records the device memory takes, with
// their per-channel arrays at their fixed sizes, or are refused.
#include <QBuffer>

#include <cstdlib>

#include "fuzz_documents.h"
#include "scene_file.h"
#include "xh_fuzz.h"

using namespace xh::mixer;

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {fuzzdoc::sceneFile(false), fuzzdoc::sceneFile(true),
            fuzzdoc::bytes("<XH-LN4File><SceneData/></XH-LN4File>")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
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
        if (importMode && !target[kCurrentScenePosition].empty()) std::abort();
    }
    return 0;
}
