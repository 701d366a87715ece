// Settings files from disk: any bytes give scene records within their sizes (a chunk the device
// memory refuses is kept, a recall tries it), a selectable current scene and view values.
#include <QBuffer>
#include <QXmlStreamReader>

#include <cstdlib>

#include "fuzz_documents.h"
#include "scene_file.h"
#include "scene_recall.h"
#include "xh_fuzz.h"

using namespace xh::mixer;

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {fuzzdoc::settingsFile(),
            fuzzdoc::bytes("<XH-LN4SettingFile><Dev><View mode=\"2\" outCh=\"1\"/><FX3 x=\"4\" y=\"5\"/>"
                           "</Dev></XH-LN4SettingFile>")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    if (!findSettingsDevice(reader)) return 0;
    SceneList scenes(kScenePositions);
    int current = 1;
    bool currentSeen = false;
    ViewSettings view;
    readSettingsScenes(reader, scenes, current, view, currentSeen);
    if (scenes.size() != kScenePositions || current < 0 || current > 20) std::abort();
    for (int position = 1; position < kScenePositions; ++position)
        if (!fuzzdoc::wellFormed(scenes[position], false)) std::abort();
    // The view values the mixer takes from the file name a setting, or keep its own.
    for (const int v : {recall::mouseControl(view.knob), recall::mouseControl(view.slider)})
        if (v != recall::kKeep && v != 0 && v != 1) std::abort();
    const int fs = recall::samplingFrequencyIndex(view.fs);
    if (fs != recall::kKeep && (fs < 0 || fs >= recall::kSamplingFrequencyCount || fs != view.fs)) std::abort();
    return 0;
}
